import { objectLink } from "../routes/tabPath";
import type { ObjectRef } from "../watch/types";

// The tab path of one object, optionally at one of its inner tabs.
export const objectPath = (ref: ObjectRef, tab?: string): string =>
  `/${objectLink(ref.context, ref.apiVersion, ref.kind, ref.namespace ?? "", ref.name, tab)}`;

// The list of the object's kind.
export const kindListPath = (ref: Pick<ObjectRef, "apiVersion" | "kind">): string => `/${ref.apiVersion}/${ref.kind}`;

// "logs?pods=…" when every object is a Pod, else "logs?workloads=…".
export function logsPath(refs: readonly ObjectRef[]): string {
  const pods = refs.every((r) => r.kind === "Pod");
  const value = pods
    ? refs.map((r) => ({ context: r.context, namespace: r.namespace ?? "", name: r.name }))
    : refs.map((r) => ({ context: r.context, namespace: r.namespace ?? "", name: r.name, apiVersion: r.apiVersion, kind: r.kind }));
  return `/logs?${new URLSearchParams({ [pods ? "pods" : "workloads"]: JSON.stringify(value) })}`;
}

// "compare?…" with the keys of both objects; a namespace key only for a namespaced object.
export function comparePath(first: ObjectRef, second: ObjectRef): string {
  const query = new URLSearchParams();
  [first, second].forEach((ref, i) => {
    const n = i + 1;
    query.set(`context${n}`, ref.context);
    query.set(`kind${n}`, ref.kind);
    query.set(`apiVersion${n}`, ref.apiVersion);
    query.set(`name${n}`, ref.name);
    if (ref.namespace) query.set(`namespace${n}`, ref.namespace);
  });
  return `/compare?${query}`;
}
