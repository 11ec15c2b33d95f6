import { Show } from "solid-js";
import { STATUS_TEXT } from "../../components/statusColor";
import { AgeCell } from "../../table/AgeCell";
import { Dash } from "../../table/Muted";
import { lastRestartAt, restartCount, restartReason, statusWords, type PodContainer } from "./containers";
import { podStatusColors } from "./status";

// The container's state in its colour, then whether it started and is ready.
export function ContainerStatus(props: { container: PodContainer }) {
  const w = () => statusWords(props.container);
  return (
    <span class="flex flex-wrap items-baseline gap-x-2" data-testid="container-status">
      <span class={STATUS_TEXT[podStatusColors(w().state)]} data-status-color={podStatusColors(w().state)}>
        {w().state}
      </span>
      <Show when={w().started !== undefined}>
        <span class={w().started ? "" : STATUS_TEXT.error}>{w().started ? "Started" : "Not Started"}</span>
        <span class={w().ready ? "" : STATUS_TEXT.warning}>{w().ready ? "Ready" : "Not Ready"}</span>
      </Show>
    </span>
  );
}

export const RestartReason = (props: { container: PodContainer }) => <>{restartReason(props.container) ?? <Dash />}</>;

export const LastRestart = (props: { container: PodContainer }) => (
  <Show when={lastRestartAt(props.container)} fallback={<Dash />}>
    {(at) => <AgeCell timestamp={at()} />}
  </Show>
);

export const Restarts = (props: { container: PodContainer }) => <>{restartCount(props.container) === 0 ? <Dash /> : restartCount(props.container)}</>;
