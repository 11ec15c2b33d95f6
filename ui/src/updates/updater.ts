import { createSignal, type Accessor } from "solid-js";
import { checkForUpdates, startUpdate as startNativeUpdate } from "../command";
import { listenOnWindow } from "../ipc";
import { systemClock, type Clock } from "./clock";
import type { AvailableUpdate } from "../command/wire";
export type { AvailableUpdate };

// The newer version as the window keeps it from its last successful check.
export interface NextVersion {
  version: string;
  versionsBehind: number;
  notes: string | null;
}

export const CHECK_INTERVAL_MS = 3_600_000;
export const DOWNLOAD_PROGRESS_EVENT = "update-download-progress";

export interface Updater {
  nextVersion: Accessor<NextVersion | null>;
  downloadProgress: Accessor<number | null>;
  startUpdate(): Promise<void>;
  // Checks now, then at the first mouse press after each hour; returns the stop.
  start(): () => void;
}

interface UpdaterOptions {
  // Whether the notice is held back at the moment of a successful check.
  isSnoozed: () => boolean;
  // Called for a newer version found while not snoozed.
  onUpdate: (next: NextVersion) => void;
  clock?: Clock;
  // Where a mouse press is listened for.
  target?: EventTarget;
}

export function createUpdater(options: UpdaterOptions): Updater {
  const clock = options.clock ?? systemClock;
  const [nextVersion, setNextVersion] = createSignal<NextVersion | null>(null);
  const [downloadProgress, setDownloadProgress] = createSignal<number | null>(null);
  let stopped = false;

  async function check() {
    setNextVersion(null);
    let update: AvailableUpdate | null;
    try {
      update = await checkForUpdates();
    } catch {
      // The native side logs the failure; the window waits for the next check.
      return;
    }
    if (stopped || !update) return;
    const next = { version: update.version, versionsBehind: update.versions_behind, notes: update.notes ?? null };
    setNextVersion(next);
    if (!options.isSnoozed()) options.onUpdate(next);
  }

  function start() {
    const target = options.target ?? window;
    let timer: unknown;
    const onPress = () => {
      target.removeEventListener("mousedown", onPress, true);
      void check();
      arm();
    };
    // An idle window does not check: the hour only arms the next press.
    const arm = () => {
      timer = clock.setTimeout(() => target.addEventListener("mousedown", onPress, true), CHECK_INTERVAL_MS);
    };
    const progress = listenOnWindow<unknown>(DOWNLOAD_PROGRESS_EVENT, (e) => {
      if (typeof e.payload === "number") setDownloadProgress(e.payload);
    });
    void check();
    arm();
    return () => {
      stopped = true;
      clock.clearTimeout(timer);
      target.removeEventListener("mousedown", onPress, true);
      void progress.then((unlisten) => unlisten());
    };
  }

  // The native side downloads, installs and asks about the restart; a failure
  // is left to the window's handler of unhandled failures.
  async function startUpdate() {
    setDownloadProgress(0);
    try {
      await startNativeUpdate();
    } finally {
      setDownloadProgress(null);
    }
  }

  return { nextVersion, downloadProgress, startUpdate, start };
}
