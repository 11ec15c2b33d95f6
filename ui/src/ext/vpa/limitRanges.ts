import { isCommandError, listResources } from "../../command";
import { limitCaps, type LimitCaps, type LimitRangeObject } from "./caps";

// The LimitRange caps of a namespace, or why they could not be read; a
// failed read counts as no caps.
interface NamespaceCaps {
  caps: LimitCaps;
  error?: string;
}

type ListLimitRanges = (context: string, namespace: string) => Promise<unknown>;

const listLimitRanges: ListLimitRanges = (context, namespace) =>
  listResources({ context, namespace, apiVersion: "v1", kind: "LimitRange", labelSelector: "", fieldSelector: "" });

// Reads each context and namespace once; a failed read is not kept, so a
// later page asks again.
export function createLimitRangeReader(list: ListLimitRanges = listLimitRanges) {
  const read = new Map<string, Promise<NamespaceCaps>>();
  return (context: string, namespace: string): Promise<NamespaceCaps> => {
    const key = JSON.stringify([context, namespace]);
    let pending = read.get(key);
    if (!pending) {
      pending = list(context, namespace).then(
        (items) => ({ caps: limitCaps(Array.isArray(items) ? (items as LimitRangeObject[]) : []) }),
        (e: unknown) => {
          read.delete(key);
          return { caps: {}, error: isCommandError(e) ? e.message : e instanceof Error ? e.message : String(e) };
        },
      );
      read.set(key, pending);
    }
    return pending;
  };
}

export const namespaceCaps = createLimitRangeReader();
