import type { ObjectRef } from "../watch/types";

// The address of one side of a comparison from the view's query ("1" or "2");
// undefined when a part other than the namespace is missing.
export function compareRefOf(params: Record<string, string | undefined>, side: "1" | "2"): ObjectRef | undefined {
  const context = params[`context${side}`];
  const apiVersion = params[`apiVersion${side}`];
  const kind = params[`kind${side}`];
  const name = params[`name${side}`];
  if (!context || !apiVersion || !kind || !name) return undefined;
  const ref: ObjectRef = { context, apiVersion, kind, name };
  const namespace = params[`namespace${side}`];
  if (namespace) ref.namespace = namespace;
  return ref;
}
