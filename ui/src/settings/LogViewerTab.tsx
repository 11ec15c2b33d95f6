import { createEffect, createSignal, on, onCleanup, Show } from "solid-js";
import type { LogViewerSettings } from "../preferences/content";
import { usePreference } from "../preferences/PreferencesProvider";
import { inputClass, Row, Section, Select, TabHeading } from "./controls";
import {
  CUSTOM_FAMILY_SAVE_DELAY_MS,
  familyOfChoice,
  FONT_CHOICES,
  FONT_SIZES,
  fontChoiceOf,
  previewFontStack,
  type FontChoice,
} from "./fontFamily";

const SIZE_OPTIONS = FONT_SIZES.map((n) => ({ value: String(n), label: `${n}px` }));

// The custom family as typed: saved a while after the last key stroke, at
// once when the field loses focus or the tab goes away.
function useCustomFamily(saved: () => string, save: (family: string) => void) {
  const [text, setText] = createSignal(saved());
  let timer: ReturnType<typeof setTimeout> | undefined;
  const flush = () => {
    if (timer === undefined) return;
    clearTimeout(timer);
    timer = undefined;
    if (text() !== saved()) save(text());
  };
  createEffect(on(saved, (family) => timer === undefined && setText(family), { defer: true }));
  onCleanup(flush);
  return {
    text,
    type(value: string) {
      setText(value);
      if (timer !== undefined) clearTimeout(timer);
      timer = setTimeout(flush, CUSTOM_FAMILY_SAVE_DELAY_MS);
    },
    flush,
    reset(value: string) {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
      setText(value);
    },
  };
}

export default function LogViewerTab() {
  const [logViewer, setLogViewer] = usePreference("logViewer");
  const update = (patch: Partial<LogViewerSettings>) => void setLogViewer((old) => ({ ...old, ...patch }));
  const family = () => logViewer().fontFamily;
  const custom = useCustomFamily(family, (fontFamily) => update({ fontFamily }));
  const choose = (choice: FontChoice) => {
    if (choice === fontChoiceOf(family())) return;
    const next = familyOfChoice(choice);
    if (choice === "custom") custom.reset(next);
    update({ fontFamily: next });
  };
  return (
    <div>
      <TabHeading title="Log Viewer">Settings for the log viewer, used when viewing logs from pods and containers.</TabHeading>
      <Section title="Font">
        <Row label="Font Size" for="settings-log-font-size">
          <Select
            id="settings-log-font-size"
            value={String(logViewer().fontSize)}
            options={SIZE_OPTIONS}
            onChange={(v) => update({ fontSize: Number(v) })}
          />
        </Row>
        <Row label="Font Family" for="settings-log-font-family">
          <div class="flex flex-col items-end gap-2">
            <Select id="settings-log-font-family" value={fontChoiceOf(family())} options={FONT_CHOICES} onChange={choose} />
            <Show when={fontChoiceOf(family()) === "custom"}>
              <input
                aria-label="Custom font family"
                class={inputClass}
                placeholder="e.g. Menlo, Consolas"
                spellcheck={false}
                value={custom.text()}
                onInput={(e) => custom.type(e.currentTarget.value)}
                onBlur={() => custom.flush()}
              />
            </Show>
          </div>
        </Row>
      </Section>
      <Section title="Preview">
        <div
          data-testid="log-font-preview"
          class="overflow-hidden px-3 py-2.5 whitespace-pre text-strong"
          style={{ "font-size": `${logViewer().fontSize}px`, "font-family": previewFontStack(family()) }}
        >
          {"2026-03-14T09:26:53.589Z INFO  server started on :8080\n2026-03-14T09:26:54.112Z WARN  cache miss for key=users/42"}
        </div>
      </Section>
    </div>
  );
}
