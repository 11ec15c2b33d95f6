import { Show } from "solid-js";
import { ExternalLink } from "../../components/ExternalLink";
import { safeExternalUrl } from "../../components/safeExternalUrl";
import { ObjectLink } from "../../detail/ObjectLink";
import { pathUrlText, schemeOf, type IngressPath } from "./row";

export const pathUrl = (p: IngressPath) => safeExternalUrl(schemeOf(p), p.host, p.path);

// A path's address: a link when it is one a browser may open, else its text.
export function IngressUrl(props: { path: IngressPath }) {
  return (
    <Show when={pathUrl(props.path)} fallback={<span data-testid="ingress-url-text">{pathUrlText(props.path)}</span>}>
      {(href) => <ExternalLink href={href()}>{pathUrlText(props.path)}</ExternalLink>}
    </Show>
  );
}

// Where a path sends its traffic: the Service with its port, and/or a resource.
export function IngressBackend(props: { path: IngressPath; context: string; namespace: string; pathType?: boolean }) {
  const p = () => props.path;
  return (
    <span>
      <Show when={p().backendServiceName}>
        {(name) => <ObjectLink noTruncate to={{ context: props.context, apiVersion: "v1", kind: "Service", namespace: props.namespace, name: name() }} text={`${name()}:${p().backendServicePort ?? ""}`} />}
      </Show>
      <Show when={props.pathType && p().pathType}>{(t) => <span class="text-muted">{` (${t()})`}</span>}</Show>
      <Show when={p().backendResource}>{(r) => <span>{`${p().backendServiceName || (props.pathType && p().pathType) ? " " : ""}${props.pathType ? `→ ${r()}` : r()}`}</span>}</Show>
      <Show when={!p().backendServiceName && !p().backendResource}>
        <span class="text-muted">Unknown</span>
      </Show>
    </span>
  );
}
