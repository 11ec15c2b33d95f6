import { createMemo, type Accessor } from "solid-js";
import type { ListWatch } from "../../table/ListView";
import type { Row } from "../../watch";

// The rows of a list that an object owns, decided when drawn: the owner's uid
// may arrive after the rows do.
export function ownedRows<T extends ListWatch>(list: T, ownerKind: string, uid: Accessor<string | undefined>): T {
  const rows = createMemo(() => {
    const id = uid();
    return id === undefined ? [] : list.state.rows.filter((r: Row) => r.owner === `${ownerKind}:${id}`);
  });
  return {
    ...list,
    state: {
      get rows() {
        return rows();
      },
      get sort() {
        return list.state.sort;
      },
    },
  };
}
