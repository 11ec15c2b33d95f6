import { Show } from "solid-js";
import { ExternalLink } from "../components/ExternalLink";
import { PRODUCT_LINKS, PRODUCT_NAME } from "../product";
import { UpdateButton } from "./UpdateButton";
import type { NextVersion } from "./updater";

export function behindText(versionsBehind: number): string | undefined {
  return versionsBehind > 1 ? `${versionsBehind} versions behind` : undefined;
}

// The notice of a newer version. The notes are the feed's text and stay text.
export function UpdateNotice(props: { update: NextVersion; snoozeDays: number; onSnooze: () => void }) {
  return (
    <div class="w-80 rounded-lg border border-soft/20 bg-base-200 p-3 text-sm text-soft shadow-lg" data-testid="update-notice">
      <div class="pr-5 font-medium text-strong">
        {PRODUCT_NAME} v{props.update.version}
      </div>
      <Show when={behindText(props.update.versionsBehind)}>
        {(text) => <div class="text-xs text-warn">{text()}</div>}
      </Show>
      <Show when={props.update.notes}>
        {(notes) => (
          <p class="mt-1 line-clamp-2 text-xs break-words whitespace-pre-line text-muted" data-testid="update-notes">
            {notes()}
          </p>
        )}
      </Show>
      <div class="mt-2 flex items-center gap-2">
        <UpdateButton />
        <button
          type="button"
          class="rounded border border-line px-3 py-1 text-sm"
          title={`Snooze for ${props.snoozeDays} days`}
          onClick={() => props.onSnooze()}
        >
          Snooze
        </button>
        <ExternalLink href={PRODUCT_LINKS.changelog} class="ml-auto text-xs text-accent underline">
          Changelog
        </ExternalLink>
      </div>
    </div>
  );
}
