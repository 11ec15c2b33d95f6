import {
  IconAdjustments,
  IconChartBar,
  IconDownload,
  IconFileSettings,
  IconFlask,
  IconHelp,
  IconKeyboard,
  IconMessage,
  IconTerminal2,
  IconFileText,
  IconWorld,
} from "@tabler/icons-solidjs";
import { createEffect, For, on, Show, type Component } from "solid-js";
import { Dynamic } from "solid-js/web";
import { Modal } from "../components/Modal";
import { ExternalLink } from "../components/ExternalLink";
import { windowTabStore } from "../tabs/tabsContext";
import { setTitleOutsideTabs } from "../frame/titles";
import { PRODUCT_LINKS, PRODUCT_NAME } from "../product";
import ExperimentalTab from "./ExperimentalTab";
import GeneralTab from "./GeneralTab";
import HelpTab from "./HelpTab";
import KubeconfigTab from "./KubeconfigTab";
import LogViewerTab from "./LogViewerTab";
import MetricsTab from "./MetricsTab";
import ProxyTab from "./ProxyTab";
import ShortcutsTab from "./ShortcutsTab";
import TerminalTab from "./TerminalTab";
import FeedbackTab from "../feedback/FeedbackTab";
import UpdateTab from "../updates/UpdateTab";
import { useUpdater } from "../updates/updateContext";
import { closeSettings, selectSettingsTab, settingsOpen, settingsTab, SETTINGS_TABS, type SettingsTabId } from "./tabs";

const TABS: Record<SettingsTabId, { icon: Component<{ size?: number; class?: string }>; body: Component }> = {
  general: { icon: IconAdjustments, body: GeneralTab },
  kubeconfig: { icon: IconFileSettings, body: KubeconfigTab },
  metrics: { icon: IconChartBar, body: MetricsTab },
  terminal: { icon: IconTerminal2, body: TerminalTab },
  logviewer: { icon: IconFileText, body: LogViewerTab },
  shortcuts: { icon: IconKeyboard, body: ShortcutsTab },
  proxy: { icon: IconWorld, body: ProxyTab },
  update: { icon: IconDownload, body: UpdateTab },
  experimental: { icon: IconFlask, body: ExperimentalTab },
  feedback: { icon: IconMessage, body: FeedbackTab },
  help: { icon: IconHelp, body: HelpTab },
};

function TabList() {
  const updater = useUpdater();
  return (
    <nav class="flex flex-col gap-0.5" role="tablist" aria-orientation="vertical" aria-label="Preferences">
      <For each={SETTINGS_TABS}>
        {(tab) => {
          const selected = () => settingsTab() === tab.id;
          return (
            <button
              type="button"
              role="tab"
              id={`settings-tab-${tab.id}`}
              aria-selected={selected()}
              class={`flex items-center gap-2 rounded px-2 py-1 text-left text-sm ${
                selected() ? "bg-accent/15 font-medium text-strong" : "text-soft hover:bg-base-100"
              }`}
              onClick={() => selectSettingsTab(tab.id)}
            >
              <Dynamic component={TABS[tab.id].icon} size={16} class={selected() ? "text-accent" : "text-muted"} />
              {tab.title}
              <Show when={tab.id === "update" && updater.nextVersion()}>
                <span class="h-1.5 w-1.5 rounded-full bg-amber-500" data-testid="update-tab-dot" />
              </Show>
            </button>
          );
        }}
      </For>
    </nav>
  );
}

function Footer() {
  return (
    <div class="mt-auto flex flex-col gap-0.5 border-t border-line pt-3 text-xs text-muted">
      <span>Enjoying {PRODUCT_NAME}?</span>
      <span>
        Star us on <ExternalLink href={PRODUCT_LINKS.repository}>GitHub</ExternalLink>
      </span>
      <span>
        View <ExternalLink href={PRODUCT_LINKS.changelog}>Changelog</ExternalLink>
      </span>
    </div>
  );
}

function tabTitle(id: SettingsTabId): string {
  return SETTINGS_TABS.find((t) => t.id === id)!.title;
}

// The window's title follows the dialog's tab while the window has no tab of
// its own, and is given back when the dialog closes.
function followTitle() {
  let before: string | undefined;
  createEffect(
    on([settingsOpen, settingsTab], ([open, id]) => {
      const tabs = windowTabStore().tabs().length;
      if (open) {
        before ??= document.title;
        setTitleOutsideTabs(tabTitle(id), tabs);
      } else if (before !== undefined) {
        setTitleOutsideTabs(before, tabs);
        before = undefined;
      }
    }),
  );
}

export function SettingsDialog() {
  followTitle();
  return (
    <Show when={settingsOpen()}>
      <Modal title="Preferences" size="xl" onClose={closeSettings}>
        <div class="flex h-[34rem] max-h-[75vh] gap-5">
          <div class="flex w-40 shrink-0 flex-col">
            <TabList />
            <Footer />
          </div>
          <div class="min-w-0 flex-1 overflow-y-auto pr-1" role="tabpanel" aria-labelledby={`settings-tab-${settingsTab()}`}>
            <Dynamic component={TABS[settingsTab()].body} />
          </div>
        </div>
      </Modal>
    </Show>
  );
}
