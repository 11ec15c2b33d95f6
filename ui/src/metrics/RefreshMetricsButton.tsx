import { IconRefresh } from "@tabler/icons-solidjs";
import { createEffect, on, onCleanup, type Accessor } from "solid-js";
import { Button } from "../components/Button";
import { diskCache, type TextStorage } from "../state/diskCache";
import { defaultWatchDeps, type WatchClock } from "../watch/deps";
import { notifyOutcome, outcomeOf } from "./notices";
import type { RefreshOptions } from "./refresh";
import { createMetricsTimer, storedInterval } from "./timer";

interface RefreshMetricsButtonProps {
  refresh: (options: RefreshOptions) => Promise<void>;
  isSleeping?: Accessor<boolean>;
  clock?: WatchClock;
  storage?: TextStorage;
}

// "Refresh Metrics" with its timer: automatic refreshes say nothing, the
// button (Ctrl+R, which no longer reloads the page) shows how it went and
// leaves the timer as it is.
export function RefreshMetricsButton(props: RefreshMetricsButtonProps) {
  const timer = createMetricsTimer({
    refresh: async () => (await outcomeOf(props.refresh({ manualRefresh: false }))).outcome,
    interval: storedInterval(props.storage ?? diskCache()),
    clock: props.clock ?? defaultWatchDeps.clock,
  });
  createEffect(
    on(
      () => props.isSleeping?.() ?? false,
      (sleeping) => (sleeping ? timer.stop() : timer.start()),
    ),
  );
  onCleanup(() => timer.stop());
  return (
    <Button
      class="flex items-center gap-1 rounded px-1.5 py-0.5 text-soft hover:bg-soft/10 disabled:opacity-50"
      tooltip="Refresh Metrics"
      shortcut={["Meta", "R"]}
      onClick={async () => notifyOutcome(await outcomeOf(props.refresh({ manualRefresh: true })))}
    >
      <IconRefresh size={13} />
      <span>Refresh Metrics</span>
    </Button>
  );
}
