import { Match, Show, Switch } from "solid-js";
import type { StreamStatus } from "./streamManager";

interface StatusInput {
  podsSelected: number;
  containersSelected: number;
  status: StreamStatus;
  noLogsYet: boolean;
}

function Message(props: { title: string; detail?: string; class?: string }) {
  return (
    <div class="log-status" data-testid="log-status">
      <div class={`log-status-title ${props.class ?? ""}`}>{props.title}</div>
      <Show when={props.detail}>
        <div class="log-muted">{props.detail}</div>
      </Show>
    </div>
  );
}

// What the list shows while the first lines are held or nothing has come.
export function StatusArea(props: StatusInput) {
  const s = () => props.status;
  return (
    <Switch fallback={<Message title={`Connecting ${s().connected}/${s().total}`} />}>
      <Match when={props.podsSelected === 0}>
        <Message title="No pods selected" detail="Select a pod to get started" />
      </Match>
      <Match when={props.containersSelected === 0}>
        <Message title="No containers selected" detail="Select a container to get started" />
      </Match>
      <Match when={s().retrying.length > 0}>
        <Message class="log-warn" title={`Reconnecting ${s().retrying.length}/${s().total}`} detail={s().retrying[0].retry?.message} />
      </Match>
      <Match when={s().total > 0 && s().connected === s().total}>
        <div class="log-status" data-testid="log-status">
          <div class="log-status-title">Connected{s().total > 1 ? ` ${s().connected}/${s().total}` : ""}</div>
          <div class="log-muted">Waiting for logs...</div>
          <Show when={props.noLogsYet}>
            <div class="log-muted">No logs found with current settings</div>
          </Show>
        </div>
      </Match>
    </Switch>
  );
}
