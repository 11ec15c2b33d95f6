export { invoke, listen, listenOnWindow, windowLabel, type UnlistenFn } from "../ipc";
export { Channel } from "./channel";
export * from "./errors";
export { randomId, operationId } from "./random";
export { reportError, createReporter, REPORT_LIMIT, type ReportCategory } from "./report";
export { notify, createNotifier, type Notification, type Notifier } from "./notify";
export { logError, logInfo } from "./logging";
export { handleRejection, handleScriptError, installErrorHandlers } from "./handlers";
