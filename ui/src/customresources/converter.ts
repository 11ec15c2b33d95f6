import { registerCatalogueConverter } from "../watch/converters";
import type { RowConverter } from "../watch";
import { columnValue } from "./columnValue";
import { descriptorOf, FIXED_DESCRIPTORS, apiVersionOf, ownColumns } from "./descriptors";

// The row converter of a descriptor kind. The registry keeps the first
// catalogue converter of a kind, so this one looks the descriptor up at every
// call and a definition that changed is seen by the next row; a kind's own
// converter, registered before or after, takes precedence.
function descriptorConverter(apiVersion: string, kind: string): RowConverter {
  return (base, object) => {
    const descriptor = descriptorOf(apiVersion, kind);
    const row: Record<string, unknown> = { ...base };
    if (descriptor) {
      for (const column of ownColumns(descriptor)) {
        if (Object.hasOwn(base, column.name)) continue;
        row[column.name] = columnValue(object, column);
      }
    }
    return row as ReturnType<RowConverter>;
  };
}

export function registerDescriptorConverter(apiVersion: string, kind: string): void {
  registerCatalogueConverter(apiVersion, kind, descriptorConverter(apiVersion, kind));
}

for (const d of FIXED_DESCRIPTORS) registerDescriptorConverter(apiVersionOf(d), d.kind);
