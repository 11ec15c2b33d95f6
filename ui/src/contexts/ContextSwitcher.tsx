import { useNavigate } from "@solidjs/router";
import { IconTerminal2 } from "@tabler/icons-solidjs";
import tippy from "tippy.js";
import { createResource, createSignal, For, onCleanup, Show } from "solid-js";
import { openWindow } from "../frame/windows";
import { fetchKubernetesVersion, startTerminal } from "../command";
import { ContextIcon, ContextIcons } from "./ContextIcon";
import { useContexts, type Contexts } from "./ContextsProvider";

const SKIP_RECONNECT_URL = "/?skipAutoReconnect=true";

// A context's version: kept for the page once known, asked again after a failure.
async function kubernetesVersion(name: string, versions: Contexts["versions"]): Promise<string> {
  const known = versions.get(name);
  if (known !== undefined) return known || "Unknown version";
  try {
    const answer = await fetchKubernetesVersion({ context: name });
    versions.set(name, answer);
    return answer || "Unknown version";
  } catch {
    return "Unknown Version";
  }
}

function VersionRow(props: { name: string }) {
  const { versions } = useContexts();
  const [version] = createResource(() => props.name, (n) => kubernetesVersion(n, versions));
  return (
    <div class="flex items-center gap-2 px-3 py-2" data-context-row={props.name}>
      <ContextIcon name={props.name} size={20} />
      <div class="min-w-0 flex-1">
        <div class="truncate text-sm text-strong">{props.name}</div>
        <div class="text-xs opacity-60" data-testid="version">{version.loading ? "Loading version..." : version()}</div>
      </div>
      <button
        class="rounded p-1 opacity-70 hover:bg-soft/15 hover:opacity-100"
        title="Open in Terminal"
        aria-label="Open in Terminal"
        onClick={() => void startTerminal({ contexts: [props.name] })}
      >
        <IconTerminal2 size={16} />
      </button>
    </div>
  );
}

// What a click on the switcher does: the picker here, or (Shift) in a new window.
function switcherClick(e: { button: number; shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }): "here" | "window" | "none" {
  if (e.button !== 0 || e.ctrlKey || e.metaKey) return "none";
  return e.shiftKey ? "window" : "here";
}

// The selected contexts atop the explorer's side column; leads back to the picker.
export function ContextSwitcher() {
  const ctx = useContexts();
  const navigate = useNavigate();
  const [open, setOpen] = createSignal(false);
  const names = ctx.selectedContextNames;

  const tooltip = (el: HTMLElement) => {
    const tip = tippy(el, { content: "", placement: "right", delay: [300, 0] });
    const refresh = () => {
      const several = names().length > 1;
      tip.setContent(names().join("\n"));
      if (several) tip.enable();
      else tip.disable();
    };
    el.addEventListener("mouseenter", refresh);
    onCleanup(() => tip.destroy());
  };

  return (
    <div class="relative" data-testid="context-switcher" onMouseEnter={() => setOpen(true)} onMouseLeave={() => setOpen(false)}>
      <Show when={open()}>
        <div class="px-3 pb-1 text-xs font-medium opacity-60">Switch Context</div>
      </Show>
      <a
        href="/"
        ref={tooltip}
        class="flex items-center gap-2 rounded-md px-2 py-1.5 hover:bg-soft/10"
        data-testid="context-title"
        onClick={(e) => {
          e.preventDefault();
          const action = switcherClick(e);
          if (action === "here") navigate("/");
          else if (action === "window") void openWindow(SKIP_RECONNECT_URL);
        }}
        onAuxClick={(e) => e.preventDefault()}
      >
        <Show when={names().length > 1} fallback={<ContextIcon name={names()[0] ?? ""} size={24} />}>
          <ContextIcons names={names()} size={24} />
        </Show>
        <span class="truncate text-sm font-medium text-strong">{ctx.contextTitle()}</span>
      </a>
      <Show when={open()}>
        <div class="absolute top-full right-0 left-0 z-20 rounded-md border border-soft/15 bg-base-200 py-1 shadow-lg" data-testid="switcher-menu">
          <For each={names()}>{(name) => <VersionRow name={name} />}</For>
        </div>
      </Show>
    </div>
  );
}
