import { createSignal, Show } from "solid-js";
import { cancelOperation, errorLink, isCommandError, notify, operationId, rollbackHelmRelease, uninstallHelmRelease, upgradeHelmRelease, type Notifier } from "../command";
import type { ObjectRef } from "../watch";
import type { ReleaseRef } from "../command/wire";
export type { ReleaseRef };

const OUTCOME_MS = 5000;

export const releaseRefOf = (ref: ObjectRef | ReleaseRef): ReleaseRef => ({ context: ref.context, namespace: ref.namespace ?? "", name: ref.name });

const messageOf = (e: unknown) => (isCommandError(e) ? e.message : e instanceof Error ? e.message : String(e));

function Progress(props: { title: string; detail: string; onCancel?: () => void }) {
  const [cancelling, setCancelling] = createSignal(false);
  return (
    <div class="flex w-80 items-center gap-3 rounded-lg border border-soft/20 bg-base-200 p-3 text-sm text-soft shadow-lg" role="status" data-testid="helm-progress">
      <div class="h-5 w-5 shrink-0 animate-spin rounded-full border-2 border-soft/30 border-t-accent" />
      <div class="min-w-0 flex-1">
        <div class="font-medium text-strong" data-testid="notification-title">{props.title}</div>
        <div class="truncate text-xs" data-testid="notification-description">{props.detail}</div>
      </div>
      <Show when={props.onCancel}>
        {(cancel) => (
          <button
            class="rounded border border-line px-2 py-0.5 text-xs hover:bg-soft/10 disabled:opacity-50"
            disabled={cancelling()}
            onClick={() => {
              setCancelling(true);
              cancel()();
            }}
          >
            {cancelling() ? "Cancelling..." : "Cancel"}
          </button>
        )}
      </Show>
    </div>
  );
}

interface UpgradeRequest {
  release: ReleaseRef;
  currentVersion: string;
  repoChart: string;
  chartVersion: string;
  values: string;
  force: boolean;
}

// Runs on after its dialog closed; the notice is the only handle on it.
export async function runUpgrade(r: UpgradeRequest, n: Notifier = notify): Promise<void> {
  const id = operationId();
  const noticeId = `helm-upgrade-${id}`;
  const name = r.release.name;
  const cancel = () => void cancelOperation({ id }).catch(() => {});
  n.custom(() => <Progress title={`Upgrading ${name}`} detail={`${r.currentVersion} → ${r.chartVersion}`} onCancel={cancel} />, {
    id: noticeId,
    duration: Infinity,
    dismissible: false,
  });
  try {
    const answer = await upgradeHelmRelease({
      id,
      ...r.release,
      repoChart: r.repoChart,
      chartVersion: r.chartVersion,
      values: r.values,
      force: r.force,
    });
    if (answer === "completed") n.success(`Upgraded ${name}`, `Release is now on chart version ${r.chartVersion}.`, { id: noticeId, duration: OUTCOME_MS });
    else n.warning(`Upgrade of ${name} cancelled`, "Helm marked the release as failed. Run a new upgrade or a rollback to recover.", { id: noticeId, duration: Infinity });
  } catch (e) {
    n.error(`Failed to upgrade ${name}`, messageOf(e), { id: noticeId, duration: Infinity, link: errorLink(e) });
  }
}

export async function runRollback(release: ReleaseRef, current: number, revision: number, n: Notifier = notify): Promise<void> {
  const noticeId = `helm-rollback-${operationId()}`;
  n.custom(() => <Progress title={`Rolling back ${release.name}`} detail={`${current} → ${revision}`} />, { id: noticeId, duration: Infinity, dismissible: false });
  try {
    await rollbackHelmRelease({ ...release, revision });
    n.success(`Rolled back ${release.name}`, `Release is now on revision ${revision}.`, { id: noticeId, duration: OUTCOME_MS });
  } catch (e) {
    n.error(`Failed to roll back ${release.name}`, messageOf(e), { id: noticeId, duration: Infinity, link: errorLink(e) });
  }
}

export const uninstallRelease = (release: ReleaseRef) => uninstallHelmRelease({ ...release });

// Every uninstall at once; each that helm refuses gets its own notice.
export function uninstallInBackground(releases: ReleaseRef[], n: Notifier = notify): void {
  for (const r of releases) {
    uninstallRelease(r).catch((e) => n.error(`Failed to uninstall ${r.name}`, messageOf(e), { duration: Infinity, link: errorLink(e) }));
  }
  n.success("Success!", "Releases will be uninstalled in the background.");
}

export { messageOf };
