import { Show } from "solid-js";
import type { LogViewerState } from "./useLogViewer";

const MODE_NEXT = { find: "filter", filter: "inverse", inverse: "find" } as const;
const MODE_TOOLTIP = { find: "Toggle Filter", filter: "Toggle Inverse Filter", inverse: "Toggle Find" } as const;
const PLACEHOLDER = { find: "Find logs...", filter: "Filter logs...", inverse: "Exclude logs..." } as const;

// What the search answers: the logs a filter keeps, or the matches found and
// the one stepped to.
function findStatus(v: LogViewerState): string | undefined {
  if (v.term() === "") return undefined;
  if (v.settings.searchMode[0]() !== "find") return v.logCount() === 0 ? "No Matches" : `${v.logCount()} logs`;
  const n = v.matches().length;
  if (n === 0) return "No Matches";
  const i = v.step();
  return i === undefined ? `${n} matches` : `${i + 1} of ${n}`;
}

// The search box with its case, regex and mode switches, the match steps
// (Enter and Shift+Enter) and what the search found.
export function SearchBar(props: { v: LogViewerState; ref: (el: HTMLInputElement) => void; stepMatch: (by: 1 | -1) => void }) {
  const s = props.v.settings;
  const mode = () => s.searchMode[0]();
  return (
    <div class="log-search">
      <input
        ref={props.ref}
        class="log-search-input"
        placeholder={PLACEHOLDER[mode()]}
        value={props.v.termInput()}
        onInput={(e) => props.v.setTermInput(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") e.currentTarget.blur();
          else if (e.key === "Enter" && mode() === "find") {
            e.preventDefault();
            props.stepMatch(e.shiftKey ? -1 : 1);
          }
        }}
      />
      <Show when={props.v.termInput() !== ""}>
        <button class="log-tool" classList={{ "log-active": s.caseSensitive.value() }} title="Match Case" aria-label="Match Case" onClick={s.caseSensitive.toggle}>
          Aa
        </button>
        <button class="log-tool" classList={{ "log-active": s.regex.value() }} title="Use Regex" aria-label="Use Regex" onClick={s.regex.toggle}>
          .*
        </button>
      </Show>
      <button class="log-tool" title={MODE_TOOLTIP[mode()]} aria-label={MODE_TOOLTIP[mode()]} onClick={() => s.searchMode[1](MODE_NEXT[mode()])}>
        {mode() === "find" ? "⌕" : mode() === "filter" ? "⊇" : "⊄"}
      </button>
      <Show when={mode() === "find"}>
        <button class="log-tool" title="Previous Match" aria-label="Previous Match" onClick={() => props.stepMatch(-1)}>
          ↑
        </button>
        <button class="log-tool" title="Next Match" aria-label="Next Match" onClick={() => props.stepMatch(1)}>
          ↓
        </button>
      </Show>
      <Show when={findStatus(props.v)}>
        {(text) => (
          <span class="log-find-status" classList={{ "log-error-text": text() === "No Matches" }} data-testid="find-status">
            {text()}
          </span>
        )}
      </Show>
    </div>
  );
}
