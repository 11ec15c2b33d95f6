import type { ChartVersion } from "../command/wire";
export type { ChartVersion };
interface VersionChoice {
  entry: ChartVersion;
  label: string;
  current: boolean;
}

// Each entry's label, and which one is the release's current version.
export function versionChoices(entries: ChartVersion[], currentVersion: string): { choices: VersionChoice[]; currentIndex: number } {
  const currentIndex = entries.findIndex((e) => e.version === currentVersion);
  const seen = new Set<string>();
  const choices = entries.map((entry, i) => {
    const latest = !seen.has(entry.name);
    seen.add(entry.name);
    const label = `${entry.version}${i === currentIndex ? " · Current" : ""}${latest ? " · Latest" : ""}`;
    return { entry, label, current: i === currentIndex };
  });
  return { choices, currentIndex };
}

// The line below the version select once the versions are in.
export function newerVersionsText(entries: ChartVersion[], currentVersion: string): string {
  const at = entries.findIndex((e) => e.version === currentVersion);
  if (at < 0) return `Version ${currentVersion} isn't in your Helm repositories, run helm repo update if they're out of date.`;
  const newer = entries.slice(0, at).filter((e) => e.name === entries[at].name).length;
  if (newer === 0) return "Already on the latest version.";
  return `${newer} newer ${newer === 1 ? "version" : "versions"} available.`;
}

export const emptyListingText = (chart: string) =>
  `${chart} isn't in any of your Helm repositories. Charts from OCI registries can't be listed, upgrade them manually instead.`;

export const failedListingText = (chart: string, message: string) => `Couldn't list the versions of ${chart}: ${message}`;

// Why a typed chart and version cannot be sent; undefined when they can.
export function manualProblem(chart: string, version: string): string | undefined {
  const c = chart.trim();
  const v = version.trim();
  if (c === "" || v === "") return "Enter a chart and a version.";
  if (c.startsWith("-") || v.startsWith("-")) return "A chart or version can't start with \"-\".";
  return undefined;
}
