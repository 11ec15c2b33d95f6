import { For } from "solid-js";
import { keyName } from "../frame/platform";
import { Section, TabHeading } from "./controls";
import { EITHER, SHORTCUT_GROUPS } from "./shortcutList";

function Keys(props: { keys: string[] }) {
  return (
    <span class="flex items-center gap-1" data-testid="keys">
      <For each={props.keys}>
        {(k, i) => (
          <>
            {i() > 0 && (k === EITHER || props.keys[i() - 1] === EITHER ? " " : <span class="text-xs text-muted">+</span>)}
            {k === EITHER ? (
              <span class="text-xs text-muted">/</span>
            ) : (
              <kbd class="min-w-6 rounded border border-line bg-base-200 px-1.5 py-0.5 text-center font-sans text-xs text-strong">
                {keyName(k)}
              </kbd>
            )}
          </>
        )}
      </For>
    </span>
  );
}

export default function ShortcutsTab() {
  return (
    <div>
      <TabHeading title="Keyboard Shortcuts" />
      <For each={SHORTCUT_GROUPS}>
        {(group) => (
          <Section title={group.title}>
            <For each={group.items}>
              {([keys, action]) => (
                <div class="flex items-center justify-between px-3 py-1 text-sm" data-testid="shortcut">
                  <span>{action}</span>
                  <Keys keys={keys} />
                </div>
              )}
            </For>
          </Section>
        )}
      </For>
      <p class="text-xs text-muted">✨ Let us know what shortcuts you'd like see being added.</p>
    </div>
  );
}
