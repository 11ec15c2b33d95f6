import { Show } from "solid-js";
import { usePreference } from "../preferences/PreferencesProvider";
import { Row, Section, Select, TabHeading, type Option } from "../settings/controls";
import { UpdateButton } from "./UpdateButton";
import { behindText } from "./UpdateNotice";
import { useUpdater } from "./updateContext";

const DURATIONS: Option<"3" | "7" | "14">[] = [
  { value: "3", label: "3 days" },
  { value: "7", label: "7 days" },
  { value: "14", label: "14 days" },
];

export default function UpdateTab() {
  const updater = useUpdater();
  const [, setUpdate] = usePreference("update");
  const next = () => updater.nextVersion();
  return (
    <div>
      <div class="flex items-baseline gap-2">
        <TabHeading title="Update" />
        <Show when={next() && behindText(next()!.versionsBehind)}>
          {(text) => <span class="text-xs text-warn">{text()}</span>}
        </Show>
      </div>
      <Section title="Version">
        <Row label="Current Version">
          <span class="text-sm text-strong">
            <Show when={updater.runningVersion()} fallback="…">
              {(v) => `v${v()}`}
            </Show>
          </span>
        </Row>
        <Row label="Latest Version">
          <span class="text-sm text-strong" data-testid="latest-version">
            <Show when={next()} fallback="You're up to date">
              {(n) => `v${n().version}`}
            </Show>
          </span>
        </Row>
        <Show when={next()}>
          <Row label="">
            <UpdateButton />
          </Row>
        </Show>
      </Section>
      <Section title="Notifications">
        <Row
          label="Snooze Duration"
          for="settings-snooze-duration"
          description="How long to wait before showing an update notification again."
        >
          <Select
            id="settings-snooze-duration"
            value={String(updater.snoozeDays()) as "3" | "7" | "14"}
            options={DURATIONS}
            onChange={(days) => void setUpdate((old) => ({ ...old, snoozeDuration: Number(days) }))}
          />
        </Row>
      </Section>
    </div>
  );
}
