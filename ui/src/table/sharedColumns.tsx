import { TabLink } from "../components/TabLink";
import { objectLink } from "../routes/tabPath";
import { AgeCell } from "./AgeCell";
import { followingDisplay, type ColumnDef, type ColumnsDef } from "./columns";

export const contextColumn: ColumnDef = {
  title: "Context",
  width: "10em",
  filterable: true,
  immutable: true,
  ...followingDisplay((row) => <span class="text-muted">{row().context}</span>),
};

export const namespaceColumn: ColumnDef = { title: "Namespace", width: "10em", filterable: true, immutable: true };

// The name, linking to the object's page.
export function nameColumn(apiVersion: string, kind: string): ColumnDef {
  return {
    title: "Name",
    width: "18.75rem",
    filterable: true,
    immutable: true,
    ...followingDisplay((row) => (
      <TabLink path={`/${objectLink(row().context, apiVersion, kind, row().namespace, row().name)}`} class="truncate text-accent hover:underline">
        {row().name}
      </TabLink>
    )),
  };
}

export const ageColumn: ColumnDef = {
  title: "Age",
  width: "5rem",
  immutable: true,
  ...followingDisplay((row) => <AgeCell timestamp={row().creationTimestamp} />),
};

interface SharedColumnsOptions {
  apiVersion: string;
  kind: string;
  namespaced?: boolean;
}

// Context, Namespace (namespaced kinds only) and Name, then the kind's own
// columns, then Age.
export function sharedColumns(options: SharedColumnsOptions, own: ColumnsDef = {}): ColumnsDef {
  return {
    context: contextColumn,
    ...(options.namespaced === false ? {} : { namespace: namespaceColumn }),
    name: nameColumn(options.apiVersion, options.kind),
    ...own,
    creationTimestamp: ageColumn,
  };
}
