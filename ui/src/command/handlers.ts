import { UNEXPECTED_ERROR, errorLink, errorTitle, isCommandError, messageAndStack } from "./errors";
import { logError } from "./logging";
import { notify as windowNotify, type Notifier } from "./notify";
import { reportError as windowReport, type ReportCategory } from "./report";

interface Deps {
  notify: Pick<Notifier, "error">;
  report: (category: ReportCategory, message: string, stack?: string) => void;
  log: (message: string) => void;
}

const defaults: Deps = { notify: windowNotify, report: windowReport, log: logError };

// What the window does with a failed promise that nothing handled.
export function handleRejection(reason: unknown, deps: Deps = defaults): void {
  if (isCommandError(reason) && reason.message) {
    deps.notify.error(errorTitle(reason.code), reason.message, { link: errorLink(reason) });
    if (reason.log) deps.report("tessaryn_error", reason.message);
    return;
  }
  const { message, stack } = messageAndStack(reason, "Unknown error");
  if (message === "Canceled" || message === "Load failed") return;
  deps.report("promise_error", message, stack);
  deps.log(`Error: ${message} ${stack ?? ""}`);
  deps.notify.error(UNEXPECTED_ERROR, message);
}

// What the window does with a script error that nothing caught.
export function handleScriptError(event: { message?: string; error?: unknown }, deps: Deps = defaults): void {
  if (event.message?.includes("clipboard.write")) return;
  const error = event.error;
  let message: string;
  let stack: string | undefined;
  if (error instanceof Error) ({ message, stack } = error);
  else if (typeof error === "object" && error !== null && "message" in error) message = String(error.message);
  else if (error !== undefined && error !== null) message = String(error);
  else message = event.message || "Unknown error";
  deps.log(`Error: ${message} ${stack ?? ""}`);
  deps.report("js_error", message, stack);
}

let installed = false;

export function installErrorHandlers(target: Window = window): void {
  if (installed) return;
  installed = true;
  target.addEventListener("unhandledrejection", (e) => {
    e.preventDefault();
    handleRejection(e.reason ?? e);
  });
  target.addEventListener("error", (e) => handleScriptError(e));
}
