import { createResource, onCleanup, onMount, type JSX } from "solid-js";
import { notify, type Notifier } from "../command/notify";
import { appVersion } from "../ipc";
import { readSnoozeDays } from "../preferences/content";
import { usePreferences } from "../preferences/PreferencesProvider";
import { diskCache, type DiskCache } from "../state/diskCache";
import { UpdateNotice } from "./UpdateNotice";
import { isUpdateSnoozed, snoozeUpdates } from "./snooze";
import { systemClock, type Clock } from "./clock";
import { createUpdater, type NextVersion } from "./updater";
import { UpdaterContext, type UpdateState } from "./updateContext";


function noticeId(version: string): string {
  return `update-available-${version}`;
}

// The update state of one window: its checks, the download's progress and the notices.
export function UpdateProvider(props: { children: JSX.Element; clock?: Clock; notifier?: Notifier; cache?: DiskCache }) {
  const clock = props.clock ?? systemClock;
  const cache = () => props.cache ?? diskCache();
  const notifier = props.notifier ?? notify;
  const preferences = usePreferences();
  const snoozeDays = () => readSnoozeDays(preferences.preferences());
  const [running] = createResource(() => appVersion().catch(() => undefined));
  const shown = new Set<string>();

  const showUpdateNotice = (update: NextVersion, force = false) => {
    if (!force && shown.has(update.version)) return;
    shown.add(update.version);
    const id = noticeId(update.version);
    const snooze = () => {
      snoozeUpdates(cache(), snoozeDays(), clock.now());
      notifier.dismiss(id);
    };
    notifier.custom(() => <UpdateNotice update={update} snoozeDays={snoozeDays()} onSnooze={snooze} />, {
      id,
      duration: Infinity,
    });
  };

  const updater = createUpdater({
    clock,
    isSnoozed: () => isUpdateSnoozed(cache(), clock.now()),
    onUpdate: (next) => showUpdateNotice(next),
  });
  onMount(() => onCleanup(updater.start()));

  const state: UpdateState = {
    nextVersion: updater.nextVersion,
    downloadProgress: updater.downloadProgress,
    startUpdate: updater.startUpdate,
    runningVersion: () => (running.loading ? undefined : running() || undefined),
    showUpdateNotice,
    snoozeDays,
  };
  return <UpdaterContext.Provider value={state}>{props.children}</UpdaterContext.Provider>;
}
