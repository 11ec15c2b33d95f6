import type { FieldSelectorTerm, ObjectRef } from "../watch";

export interface EventQuery {
  // The one namespace to watch; empty watches every namespace.
  namespaces: string[];
  fieldSelector: FieldSelectorTerm[];
}

const term = (key: string, value: string): FieldSelectorTerm => ({ key, op: "=", value });

// The events about the object itself.
export function regardingQuery(ref: ObjectRef): EventQuery {
  const namespace = ref.namespace ?? "";
  return {
    namespaces: namespace ? [namespace] : [],
    fieldSelector: [term("regarding.kind", ref.kind), term("regarding.namespace", namespace), term("regarding.name", ref.name)],
  };
}

// The events a page lists: every event of a Namespace's namespace, else those about the object.
export function eventsTabQuery(ref: ObjectRef): EventQuery {
  if (ref.kind === "Namespace" && ref.apiVersion === "v1") return { namespaces: [ref.name], fieldSelector: [term("metadata.namespace", ref.name)] };
  return regardingQuery(ref);
}

const BADGE_MAX = 99;

// The badge's text: nothing at 0, "99+" above 99.
export function badgeText(count: number): string | undefined {
  if (count <= 0) return undefined;
  return count > BADGE_MAX ? `${BADGE_MAX}+` : String(count);
}
