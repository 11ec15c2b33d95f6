import { notify } from "../command/notify";
import type { Outcome } from "./timer";
import { MetricsNotReady, PartialMetricsFailure } from "./refresh";

const HINT = "Is metrics-server or prometheus-adapter running?";

// What a refresh came to: a partial failure still stored the others' metrics;
// a refresh before the list connected asked nothing.
export async function outcomeOf(refresh: Promise<void>): Promise<{ outcome: Outcome; error?: unknown }> {
  try {
    await refresh;
    return { outcome: "success" };
  } catch (error) {
    const outcome = error instanceof PartialMetricsFailure ? "partial" : error instanceof MetricsNotReady ? "not-ready" : "failure";
    return { outcome, error };
  }
}

function partialText(failure: PartialMetricsFailure): string {
  const n = failure.succeeded.length;
  return `Metrics were refreshed for ${n} cluster${n === 1 ? "" : "s"}, but not for ${failure.failed.join(", ")}.\n\n${HINT}`;
}

// The notice of a refresh the user asked for.
export function notifyOutcome(result: { outcome: Outcome; error?: unknown }): void {
  if (result.outcome === "success") notify.success("Refresh Metrics", "Metrics were refreshed successfully.");
  else if (result.error instanceof PartialMetricsFailure) notify.warning("Refresh Metrics Partially Completed", partialText(result.error));
  else notify.error("Refresh Metrics Failed", HINT);
}
