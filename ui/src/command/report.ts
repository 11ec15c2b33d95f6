import { trackError, type Send } from "./commands";

export type ReportCategory = "js_error" | "promise_error" | "tessaryn_error" | "error_view";

const REPORT_LIMIT = 10;

// Reports errors to the maker's service, each distinct message at most
// REPORT_LIMIT times for the life of the page.
export function createReporter(call?: Send) {
  const reportedErrors = new Map<string, number>();
  return function reportError(category: ReportCategory, message: string, stack?: string): void {
    const count = (reportedErrors.get(message) ?? 0) + 1;
    reportedErrors.set(message, count);
    if (count > REPORT_LIMIT) return;
    const args: { category: string; message: string; stack?: string } = { category, message };
    if (stack) args.stack = stack;
    let pending: Promise<unknown>;
    try {
      pending = trackError(args, call);
    } catch (e) {
      console.error("track_error failed", e);
      return;
    }
    // A failed report is never reported again.
    pending.catch((e) => console.error("track_error failed", e));
  };
}

export const reportError = createReporter();
