import type { ColumnsDef } from "../table/columns";
import { sharedColumns } from "../table/sharedColumns";
import type { Row } from "../watch";
import type { DescriptorColumn } from "./columnValue";
import { DescriptorCell } from "./DescriptorCell";
import { apiVersionOf, ownColumns, type ResourceDescriptor } from "./descriptors";

function descriptorColumn(column: DescriptorColumn) {
  return {
    title: column.name,
    width: "8rem",
    filterable: true,
    display: (row: Row) => <DescriptorCell type={column.type} value={row[column.name]} />,
  };
}

// Context, Namespace for namespaced kinds, Name, the printer columns, Age.
export function descriptorColumnsDef(descriptor: ResourceDescriptor): ColumnsDef {
  const own: ColumnsDef = {};
  for (const column of ownColumns(descriptor)) own[column.name] = descriptorColumn(column);
  return sharedColumns({ apiVersion: apiVersionOf(descriptor), kind: descriptor.kind, namespaced: descriptor.scope === "Namespaced" }, own);
}
