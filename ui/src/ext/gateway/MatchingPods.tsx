import { createMemo, Show } from "solid-js";
import { SubTitle } from "../../detail/FieldGrid";
import { useDetailView } from "../../detail/viewContext";
import { obj } from "../../kindkit/json";
import { podChildColumns, podMenus, podRowState } from "../../kinds/pod/podTable";
import { ChildList } from "../../table/ChildList";
import { ConnectionIndicator } from "../../connection/ConnectionIndicator";
import { useResourceList } from "../../watch/useResourceList";
import type { ObjectRef, Row, WatchedObject } from "../../watch/types";
import { isServiceBackend, ruleLines } from "./rows";

interface ServiceSelector {
  namespace: string;
  selector: Record<string, string>;
}

// The named Service backends of an HTTP route, as "namespace/name".
function serviceBackends(object: WatchedObject, routeNamespace: string): Set<string> {
  const out = new Set<string>();
  for (const l of ruleLines("HTTPRoute", obj(object.spec))) {
    if (l.backend && l.backend.name && isServiceBackend(l.backend)) out.add(`${l.backend.namespace ?? routeNamespace}/${l.backend.name}`);
  }
  return out;
}

// A pod matches when its labels hold all of the selector of a Service of its
// namespace; a Service without a selector matches nothing.
function podMatches(labels: Record<string, unknown>, namespace: string, services: ServiceSelector[]): boolean {
  return services.some((s) => s.namespace === namespace && Object.keys(s.selector).length > 0 && Object.entries(s.selector).every(([k, v]) => labels[k] === v));
}

let podColumns: ReturnType<typeof podChildColumns> | undefined;

export function MatchingPods(props: { object: WatchedObject; objectRef: ObjectRef }) {
  const view = useDetailView();
  const context = () => props.objectRef.context;
  const backends = createMemo(() => serviceBackends(props.object, props.objectRef.namespace ?? ""), undefined, {
    equals: (a, b) => a.size === b.size && [...a].every((x) => b.has(x)),
  });
  const namespaces = createMemo(() => [...new Set([...backends()].map((k) => k.split("/")[0]))].sort(), undefined, {
    equals: (a, b) => a.join("\n") === b.join("\n"),
  });
  const services = useResourceList(
    "v1",
    "Service",
    {},
    {
      contexts: () => (namespaces().length > 0 ? [context()] : []),
      namespaces,
      customFilter: (row) => backends().has(`${row.namespace}/${row.name}`),
      isSleeping: view.isSleeping,
    },
  );
  const selectors = createMemo<ServiceSelector[]>(() =>
    services.state.rows.map((r: Row) => ({ namespace: r.namespace, selector: obj(r.appSelectorRaw) as Record<string, string> })),
  );
  const anySelector = () => selectors().some((s) => Object.keys(s.selector).length > 0);
  const pods = useResourceList("v1", "Pod", (podColumns ??= podChildColumns({ usage: false })), {
    contexts: () => (anySelector() ? [context()] : []),
    namespaces,
    customFilter: (row) => podMatches(obj(row.labels), row.namespace, selectors()),
    isSleeping: view.isSleeping,
  });
  return (
    <Show when={anySelector()}>
      <SubTitle
        name="Matching Pods"
        aside={<ConnectionIndicator contexts={[context()]} perContext={pods.status.perContext} showing={pods.state.rows.length > 0} restart={() => pods.restart()} />}
      />
      <div class="col-span-full h-64" data-testid="matching-pods">
        <ChildList parentKind="HTTPRoute" apiVersion="v1" kind="Pod" list={pods} columnsDef={podColumns!} rowState={podRowState} menuActions={podMenus} />
      </div>
    </Show>
  );
}
