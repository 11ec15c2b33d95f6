import { For, Show } from "solid-js";
import { Dropdown, MenuHeading, MenuItem } from "./Dropdown";
import { shortName } from "./format";
import { LEVELS, type LogLevel } from "./types";
import { podKey, type LogViewerState } from "./useLogViewer";
import { SINCE_CHOICES, sinceLabel, type ViewerPod } from "./viewerSettings";

const LEVEL_NAMES: Record<LogLevel, string> = {
  TRACE: "Trace",
  DEBUG: "Debug",
  INFO: "Info",
  WARN: "Warn",
  ERROR: "Error",
  FATAL: "Fatal",
  UNRECOGNIZED: "Unrecognized",
};

function LevelDot(props: { level: LogLevel }) {
  return <span class={`log-dot log-level-${props.level.toLowerCase()}`} />;
}

export function SinceMenu(props: { v: LogViewerState }) {
  const v = props.v;
  return (
    <Dropdown title="Logs Since" label={sinceLabel(v.settings.since[0](), v.previous())}>
      {(close) => (
        <>
          <For each={SINCE_CHOICES}>
            {(c) => (
              <MenuItem checked={!v.previous() && v.settings.since[0]() === c.seconds} onClick={() => (v.setSince(c.seconds), close())}>
                {c.label}
              </MenuItem>
            )}
          </For>
          <MenuItem checked={v.previous()} onClick={() => (v.setPrevious(true), close())}>
            Previous
          </MenuItem>
        </>
      )}
    </Dropdown>
  );
}

export function PodPicker(props: { v: LogViewerState; pods: ViewerPod[] }) {
  const v = props.v;
  const known = () => props.pods.filter((p) => v.knownPods().has(podKey(p))).sort((a, b) => a.name.localeCompare(b.name));
  const podCount = () => known().filter((p) => v.selectedPods().has(podKey(p))).length;
  const containerCount = () => v.union().filter((c) => v.selectedContainers().has(c.name)).length;
  const togglePod = (key: string) => {
    const next = new Set(v.selectedPods());
    if (!next.delete(key)) next.add(key);
    v.choose(next, v.selectedContainers());
  };
  const toggleContainer = (name: string) => {
    const next = new Set(v.selectedContainers());
    if (!next.delete(name)) next.add(name);
    v.choose(v.selectedPods(), next);
  };
  const group = (type: "init" | "container") => v.union().filter((c) => c.type === type);
  const toggleGroup = (type: "init" | "container") => {
    const names = group(type).map((c) => c.name);
    const all = names.every((n) => v.selectedContainers().has(n));
    const next = new Set(v.selectedContainers());
    for (const n of names) if (all) next.delete(n);
    else next.add(n);
    v.choose(v.selectedPods(), next);
  };
  const allPods = () => v.choose(podCount() === 0 ? new Set(known().map(podKey)) : new Set(), v.selectedContainers());
  const zero = (n: number) => (n === 0 ? "log-error-text" : "");
  return (
    <Dropdown
      title="Pods & Containers"
      label={
        <>
          <span class={zero(podCount())}>Pods {podCount()}/{known().length}</span>{" "}
          <span class={zero(containerCount())} aria-label="Containers">
            ▣ {containerCount()}/{v.union().length}
          </span>
        </>
      }
    >
      {() => (
        <>
          <MenuHeading onClick={allPods}>Pods</MenuHeading>
          <For each={known()}>
            {(p) => (
              <MenuItem
                checked={v.selectedPods().has(podKey(p))}
                class={v.selectedPods().has(podKey(p)) ? "" : "log-struck"}
                onClick={() => togglePod(podKey(p))}
              >
                <span class="log-dot" style={{ background: v.colours.of(p.name) }} />
                {shortName(p.name, v.pickerPrefix())}
              </MenuItem>
            )}
          </For>
          <For each={[["container", "Containers"], ["init", "Init Containers"]] as const}>
            {([type, heading]) => (
              <Show when={group(type).length > 0}>
                <MenuHeading onClick={() => toggleGroup(type)}>{heading}</MenuHeading>
                <For each={group(type)}>
                  {(c) => (
                    <MenuItem
                      checked={v.selectedContainers().has(c.name)}
                      class={v.selectedContainers().has(c.name) ? "" : "log-struck"}
                      onClick={() => toggleContainer(c.name)}
                    >
                      <span class="log-dot" style={{ background: v.colours.of(c.name) }} />
                      {c.name}
                    </MenuItem>
                  )}
                </For>
              </Show>
            )}
          </For>
        </>
      )}
    </Dropdown>
  );
}

export function LevelMenu(props: { v: LogViewerState }) {
  const v = props.v;
  const label = () => {
    const n = v.levels().size;
    if (n === LEVELS.length) return "All Levels";
    if (n === 0) return "No Levels";
    if (n === 1) return LEVEL_NAMES[[...v.levels()][0]];
    return `${n} Levels`;
  };
  const toggle = (l: LogLevel) => {
    const next = new Set(v.levels());
    if (!next.delete(l)) next.add(l);
    v.setLevels(next);
  };
  return (
    <Dropdown title="Filter by Log Level" label={label()}>
      {() => (
        <>
          <MenuItem onClick={() => v.setLevels(v.levels().size === LEVELS.length ? new Set() : new Set(LEVELS))}>
            {v.levels().size === LEVELS.length ? "Deselect All" : "Select All"}
          </MenuItem>
          <For each={LEVELS}>
            {(l) => (
              <label class="log-menu-item">
                <input type="checkbox" checked={v.levels().has(l)} onChange={() => toggle(l)} />
                <LevelDot level={l} />
                {LEVEL_NAMES[l]}
                <span class="log-muted ml-auto">{v.counts()[l]}</span>
              </label>
            )}
          </For>
        </>
      )}
    </Dropdown>
  );
}

export function SettingsMenu(props: { v: LogViewerState; fullScreen: () => boolean; setFullScreen: (on: boolean) => void }) {
  const s = props.v.settings;
  return (
    <Dropdown title="Settings" label="⚙">
      {() => (
        <>
          <MenuHeading>Display Options</MenuHeading>
          <MenuItem checked={s.lineWrap.value()} onClick={s.lineWrap.toggle}>
            Line Wrap
          </MenuItem>
          <MenuItem checked={props.fullScreen()} onClick={() => props.setFullScreen(!props.fullScreen())}>
            Full Screen
          </MenuItem>
          <MenuItem checked={s.histogram.value()} onClick={s.histogram.toggle}>
            Histogram
          </MenuItem>
          <MenuHeading>Format</MenuHeading>
          <MenuItem checked={s.processor[0]() === "structured"} onClick={() => s.processor[1]("structured")}>
            Structured
          </MenuItem>
          <MenuItem checked={s.processor[0]() === "raw"} onClick={() => s.processor[1]("raw")}>
            Raw
          </MenuItem>
          <MenuHeading>Timestamp</MenuHeading>
          <For each={[["off", "Off"], ["utc", "UTC"], ["local", "Local"]] as const}>
            {([value, label]) => (
              <MenuItem checked={s.timestamp[0]() === value} onClick={() => s.timestamp[1](value)}>
                {label}
              </MenuItem>
            )}
          </For>
        </>
      )}
    </Dropdown>
  );
}
