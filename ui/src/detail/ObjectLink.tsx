import { TabLink } from "../components/TabLink";
import { objectLink } from "../routes/tabPath";

export interface LinkTarget {
  context: string;
  apiVersion: string;
  kind: string;
  namespace?: string;
  name: string;
}

export function objectPath(o: LinkTarget, tab?: string): string {
  return `/${objectLink(o.context, o.apiVersion, o.kind, o.namespace ?? "", o.name, tab)}`;
}

export function ObjectLink(props: { to: LinkTarget; tab?: string; text?: string; noTruncate?: boolean }) {
  return (
    <TabLink path={objectPath(props.to, props.tab)} class={`text-accent hover:underline ${props.noTruncate ? "" : "block truncate"}`}>
      {props.text ?? props.to.name}
    </TabLink>
  );
}
