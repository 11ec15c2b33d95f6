import { Show, type JSX } from "solid-js";
import { Portal } from "solid-js/web";
import type { LogViewerState } from "./useLogViewer";

// Where the action buttons go: the element with this id when there is one and
// the viewer is not full screen, else a bar of the viewer's own.
function ActionBar(props: { id?: string; inline: boolean; children: JSX.Element }) {
  const mount = () => (props.id && !props.inline ? document.getElementById(props.id) : null);
  return (
    <Show when={mount()} fallback={<div class="log-actions">{props.children}</div>}>
      {(el) => (
        <Portal mount={el()}>
          <div class="log-actions">{props.children}</div>
        </Portal>
      )}
    </Show>
  );
}

// The viewer's actions: follow, pause, separator, clear, export, and leaving full screen.
export function ViewerActions(props: {
  v: LogViewerState;
  id?: string;
  following: boolean;
  follow: () => void;
  openExport: () => void;
  fullScreen: boolean;
  exitFullScreen: () => void;
}) {
  const v = props.v;
  return (
    <ActionBar id={props.id} inline={props.fullScreen}>
      <Show when={!props.following}>
        <button class="log-tool" onClick={props.follow}>
          Follow Logs
        </button>
      </Show>
      <button class="log-tool" onClick={() => (v.paused() ? v.resume() : v.pause())}>
        {v.paused() ? "Resume Streaming" : "Pause Streaming"}
      </button>
      <button class="log-tool" onClick={v.insertMark} title="Insert Separator (Space)">
        Insert Separator
      </button>
      <button class="log-tool" onClick={v.clear}>
        Clear Logs
      </button>
      <button class="log-tool" onClick={props.openExport}>
        Export Logs
      </button>
      <Show when={props.fullScreen}>
        <button class="log-tool" onClick={props.exitFullScreen}>
          Exit Full Screen
        </button>
      </Show>
    </ActionBar>
  );
}
