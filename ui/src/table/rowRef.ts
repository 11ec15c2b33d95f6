import type { ObjectRef, Row } from "../watch/types";

// The object a row of a list of one kind stands for.
export function refOf(row: Row, apiVersion: string, kind: string): ObjectRef {
  return { context: row.context, apiVersion, kind, namespace: row.namespace, name: row.name };
}
