import { For } from "solid-js";
import { readInitialView, readStartupBehaviour, type InitialView, type StartupBehaviour } from "../preferences/content";
import { usePreference, usePreferences } from "../preferences/PreferencesProvider";
import { PRODUCT_NAME } from "../product";
import { keys } from "../state/keys";
import { persistedObject } from "../state/persisted";
import { InlineAction, Row, Section, Select, TabHeading, type Option } from "./controls";
import { selectSettingsTab } from "./tabs";

const STARTUP: Option<StartupBehaviour>[] = [
  { value: "ContextSelector", label: "Show Context Selector" },
  { value: "PreviousContext", label: "Reconnect Previous Cluster" },
];

const INITIAL_VIEWS: Option<InitialView>[] = [
  { value: "WorkloadOverview", label: "Workload Overview" },
  { value: "Deployments", label: "Deployments" },
  { value: "Pods", label: "Pods" },
];

const THEMES = [
  { value: "auto", label: "Auto" },
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
] as const;

// A small window drawn in the theme's colours; "auto" shows both halves.
function ThemePicture(props: { theme: string }) {
  const half = (dark: boolean) => (
    <div class={`flex flex-1 flex-col gap-1 p-1.5 ${dark ? "bg-[#1f2023]" : "bg-[#f4f5f8]"}`}>
      <div class={`h-1.5 w-3/4 rounded-sm ${dark ? "bg-[#4a4c55]" : "bg-[#c9ccd6]"}`} />
      <div class={`h-1.5 w-1/2 rounded-sm ${dark ? "bg-[#3a3c44]" : "bg-[#dde0e8]"}`} />
      <div class="h-1.5 w-2/3 rounded-sm bg-[#6f9cf2]" />
    </div>
  );
  return (
    <div class="flex h-14 w-24 overflow-hidden rounded" aria-hidden="true">
      {props.theme !== "light" && half(true)}
      {props.theme !== "dark" && half(false)}
    </div>
  );
}

export default function GeneralTab() {
  const prefs = usePreferences();
  const [, setStartup] = usePreference("startupBehaviour");
  const [, setInitialView] = usePreference("initialView");
  const [theme, setTheme] = usePreference("theme");
  const [menu, setMenu] = persistedObject(keys.menuSettings, { useServerIcons: true });
  return (
    <div>
      <TabHeading title="General" />
      <Section title="Preferences">
        <Row label="Startup Behavior" for="settings-startup" description={`Choose what ${PRODUCT_NAME} opens on startup.`}>
          <Select id="settings-startup" value={readStartupBehaviour(prefs.preferences())} options={STARTUP} onChange={(v) => void setStartup(v)} />
        </Row>
        <Row label="Initial View" for="settings-initial-view" description="What to show when connecting to a cluster.">
          <Select id="settings-initial-view" value={readInitialView(prefs.preferences())} options={INITIAL_VIEWS} onChange={(v) => void setInitialView(v)} />
        </Row>
      </Section>
      <Section title="Theme">
        <div class="flex gap-3 px-3 py-3" role="radiogroup" aria-label="Theme">
          <For each={THEMES}>
            {(t) => {
              const chosen = () => (theme() || "auto") === t.value;
              return (
                <button
                  type="button"
                  role="radio"
                  aria-checked={chosen()}
                  class={`flex flex-col items-center gap-1.5 rounded-md border-2 p-1.5 text-xs ${
                    chosen() ? "border-accent text-strong" : "border-transparent text-muted hover:border-line"
                  }`}
                  onClick={() => void setTheme(t.value)}
                >
                  <ThemePicture theme={t.value} />
                  {t.label}
                </button>
              );
            }}
          </For>
        </div>
      </Section>
      <Section title="Menu">
        <div class="px-3 py-2.5">
          <label class="flex cursor-pointer items-center gap-2 text-sm text-strong">
            <input
              type="checkbox"
              class="accent-(--color-accent)"
              checked={menu().useServerIcons}
              onChange={(e) => setMenu({ ...menu(), useServerIcons: e.currentTarget.checked })}
            />
            Use server icons for CRDs
          </label>
          <p class="mt-1 ml-6 text-xs text-muted">
            Popular custom resource kinds come with icons built into {PRODUCT_NAME}; the others get icons from the{" "}
            {PRODUCT_NAME} website. Missing an icon? <InlineAction onClick={() => selectSettingsTab("feedback")}>let us know</InlineAction>.
          </p>
        </div>
      </Section>
    </div>
  );
}
