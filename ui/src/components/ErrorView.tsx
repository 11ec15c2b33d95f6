import { onMount, Show } from "solid-js";
import { messageAndStack } from "../command/errors";
import { reportError } from "../command/report";

function shownText(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}\n\n${error.stack ?? ""}`;
  return messageAndStack(error).message;
}

// The fallback of a window or a view that cannot show anything else.
export function ErrorView(props: { error: unknown; dragStrip?: boolean }) {
  onMount(() => {
    const { message, stack } = messageAndStack(props.error);
    reportError("error_view", message, stack);
  });
  return (
    <div class="flex h-full flex-col" data-testid="error-view">
      <Show when={props.dragStrip !== false}>
        <div class="h-7 shrink-0" data-drag-region />
      </Show>
      <div class="flex flex-1 flex-col items-center justify-center gap-4 p-6">
        <h1 class="text-2xl font-semibold">Oops, this is unexpected...</h1>
        <pre class="max-h-96 max-w-full overflow-auto rounded bg-black/20 p-3 text-xs whitespace-pre-wrap select-text">
          {shownText(props.error)}
        </pre>
        <div class="flex gap-4 text-accent">
          <a href="#" onClick={(e) => { e.preventDefault(); location.reload(); }}>Reload</a>
          {/* A full load: the router would only change the path and leave this view up. */}
          <a href="/" onClick={(e) => { e.preventDefault(); location.assign("/"); }}>Start Again</a>
        </div>
      </div>
    </div>
  );
}
