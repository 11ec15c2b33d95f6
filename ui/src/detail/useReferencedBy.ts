import { createMemo, type Accessor } from "solid-js";
import { errorTitle } from "../command/errors";
import { registerFallbackConverter, identityConverter } from "../watch/converters";
import { resourceCache } from "../watch/resourceCache";
import type { ObjectRef, Row } from "../watch/types";
import { useResourceList } from "../watch/useResourceList";
import { entryOf, groupEntries, REFERRING_KINDS, refersTo, type KindId, type ReferringEntry } from "./referencedBy";
import { workloadReferences, type Reference } from "./references";

const NO_COLUMNS = {};

interface ReferencedBy {
  groups: Accessor<Map<string, ReferringEntry[]>>;
  loading: Accessor<boolean>;
  // Kind -> message of the watchers that failed.
  errors: Accessor<Record<string, string>>;
}

// The references of a row: what its kind's converter computed, else what
// the cached object's pod spec names.
function rowReferences(id: KindId, row: Row): Reference[] {
  if (Array.isArray(row.references)) return row.references as Reference[];
  const object = resourceCache().get({ context: row.context, apiVersion: id.apiVersion, kind: id.kind, namespace: row.namespace, name: row.name });
  return object ? workloadReferences(id.kind, object) : [];
}

// The objects that refer to `ref`, watched in its context (and namespace).
export function useReferencedBy(ref: ObjectRef, isSleeping: Accessor<boolean>): ReferencedBy {
  const kinds = REFERRING_KINDS[ref.kind] ?? [];
  const lists = kinds.map((id) => {
    registerFallbackConverter(id.apiVersion, id.kind, identityConverter);
    const list = useResourceList(id.apiVersion, id.kind, NO_COLUMNS, {
      contexts: () => [ref.context],
      namespaces: () => (ref.namespace ? [ref.namespace] : []),
      customFilter: (row) => refersTo(rowReferences(id, row), ref.kind, ref.name),
      isSleeping,
    });
    return { id, list };
  });
  const groups = createMemo(() => groupEntries(lists.flatMap(({ id, list }) => list.state.rows.map((row) => entryOf(id, row)))));
  const loading = () => lists.some(({ list }) => list.status.loading);
  const errors = createMemo(() => {
    const out: Record<string, string> = {};
    for (const { id, list } of lists) {
      const s = list.status.perContext[ref.context];
      if (s?.error) out[id.kind] = s.message || errorTitle(s.code);
    }
    return out;
  });
  return { groups, loading, errors };
}
