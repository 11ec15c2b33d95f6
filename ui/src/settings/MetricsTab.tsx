import { ExternalLink } from "../components/ExternalLink";
import { PRODUCT_NAME } from "../product";
import { keys } from "../state/keys";
import { persistedObject } from "../state/persisted";
import { Note, Row, Section, Select, TabHeading, type Option } from "./controls";

type MetricsInterval = "5s" | "10s" | "15s" | "30s" | "60s" | "Disabled";

const DEFAULT_METRICS_SETTINGS: { interval: MetricsInterval } = { interval: "15s" };

const INTERVALS: Option<MetricsInterval>[] = [
  { value: "5s", label: "5 seconds" },
  { value: "10s", label: "10 seconds" },
  { value: "15s", label: "15 seconds" },
  { value: "30s", label: "30 seconds" },
  { value: "60s", label: "60 seconds" },
  { value: "Disabled", label: "Disabled" },
];

export default function MetricsTab() {
  const [settings, setSettings] = persistedObject(keys.metricsSettings, DEFAULT_METRICS_SETTINGS);
  return (
    <div>
      <TabHeading title="Metrics" />
      <Section title="Metrics Settings">
        <Note>
          <p>{PRODUCT_NAME} uses the Kubernetes Metrics API to pull CPU and Memory usage.</p>
          <p class="mt-1 text-xs text-muted">
            Your cluster must have either{" "}
            <ExternalLink href="https://github.com/kubernetes-sigs/metrics-server">metrics-server</ExternalLink> or{" "}
            <ExternalLink href="https://github.com/kubernetes-sigs/prometheus-adapter">prometheus-adapter</ExternalLink> installed.
          </p>
        </Note>
        <Row label="Refresh Interval" for="settings-metrics-interval">
          <Select
            id="settings-metrics-interval"
            value={settings().interval}
            options={INTERVALS}
            onChange={(interval) => setSettings({ ...settings(), interval })}
          />
        </Row>
      </Section>
    </div>
  );
}
