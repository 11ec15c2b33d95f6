import { Show } from "solid-js";
import { ExternalLink } from "../../components/ExternalLink";
import { STATUS_TEXT } from "../../components/statusColor";
import { ObjectLink, type LinkTarget } from "../../detail/ObjectLink";
import { Dash } from "../../table/Muted";
import type { KindColumn } from "../../kindkit/cells";
import type { Row } from "../../watch";
import type { SourceRef } from "./status";
import { repositoryHref } from "./url";

// The source object of a row, in the row's namespace unless it names another.
export function sourceTarget(context: string, ownNamespace: string | undefined, ref: SourceRef | undefined): LinkTarget | undefined {
  if (!ref) return undefined;
  return { context, apiVersion: ref.apiVersion, kind: ref.kind, name: ref.name, namespace: ref.namespace ?? ownNamespace };
}

export function SourceLink(props: { to: LinkTarget | undefined }) {
  return (
    <Show when={props.to} fallback={<Dash />}>
      {(to) => <ObjectLink to={to()} text={`${to().kind}/${to().name}`} />}
    </Show>
  );
}

// A repository address: a link when it is one the browser may open, else its text.
export function RepositoryUrl(props: { url: string | undefined }) {
  return (
    <Show when={props.url} fallback={<Dash />}>
      {(url) => (
        <Show when={repositoryHref(url())} fallback={<span class="truncate" data-testid="repository-text">{url()}</span>}>
          {(href) => (
            <ExternalLink href={href()} class="block truncate text-accent hover:underline">
              {url()}
            </ExternalLink>
          )}
        </Show>
      )}
    </Show>
  );
}

export function SuspendedText(props: { suspended: boolean }) {
  return <span class={props.suspended ? STATUS_TEXT.warning : STATUS_TEXT.muted}>{props.suspended ? "Yes" : "No"}</span>;
}

export const sourceColumn: KindColumn = () => ({
  title: "Source",
  filterable: true,
  display: (row: Row) => <SourceLink to={sourceTarget(row.context, row.namespace, row.sourceRef as SourceRef | undefined)} />,
});

export const repositoryColumn =
  (title: string): KindColumn =>
  () => ({ title, filterable: true, display: (row: Row) => <RepositoryUrl url={typeof row.url === "string" ? row.url : undefined} /> });

export const suspendedColumn: KindColumn = () => ({
  title: "Suspended",
  width: "7rem",
  filterable: true,
  display: (row: Row) => <SuspendedText suspended={row.suspended === "Yes"} />,
});
