import { createMemo, For, Show } from "solid-js";
import { obj } from "../../kindkit/workloadFields";
import type { ObjectRef, WatchedObject } from "../../watch";
import { useResourceObject } from "../../watch/useResourceObject";
import { templateChanges } from "./rollout.fns";

interface ChangesProps {
  rollout: ObjectRef;
  stableHash: string;
  newHash: string;
  blueGreen: boolean;
  isSleeping?: () => boolean;
}

const replicaSetOf = (rollout: ObjectRef, hash: string): ObjectRef => ({
  context: rollout.context,
  apiVersion: "apps/v1",
  kind: "ReplicaSet",
  namespace: rollout.namespace,
  name: `${rollout.name}-${hash}`,
});

const templateSpec = (rs: WatchedObject | undefined) => obj(obj(obj(rs?.spec).template).spec);

// What differs between the stable and the new revision's pod templates.
export function ChangesPanel(props: ChangesProps) {
  const stable = useResourceObject(() => replicaSetOf(props.rollout, props.stableHash), { isSleeping: props.isSleeping });
  const next = useResourceObject(() => replicaSetOf(props.rollout, props.newHash), { isSleeping: props.isSleeping });
  const changes = createMemo(() => (stable.resource && next.resource ? templateChanges(templateSpec(stable.resource), templateSpec(next.resource)) : []));
  return (
    <Show when={changes().length > 0}>
      <section class="flex flex-col gap-2" data-testid="changes">
        <div class="border-b border-line pb-1 text-sm font-semibold text-strong">Changes</div>
        <table class="w-full table-fixed text-left text-xs">
          <thead class="text-muted">
            <tr>
              <th class="w-1/3 py-1 font-medium">Field</th>
              <th class="py-1 font-medium">{props.blueGreen ? "Active" : "Stable"}</th>
              <th class="py-1 font-medium">{props.blueGreen ? "Preview" : "Canary"}</th>
            </tr>
          </thead>
          <tbody>
            <For each={changes()}>
              {(c) => (
                <tr class="border-t border-line align-top" data-field-path={c.path}>
                  <td class="break-all py-1 font-mono">{c.path}</td>
                  <td class="break-all py-1 text-muted line-through">{c.before}</td>
                  <td class="break-all py-1">{c.after}</td>
                </tr>
              )}
            </For>
          </tbody>
        </table>
      </section>
    </Show>
  );
}
