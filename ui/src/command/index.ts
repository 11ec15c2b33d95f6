export { invoke } from "../ipc";
export { Channel } from "./channel";
export * from "./errors";
export { randomId, operationId } from "./random";
export { notify, createNotifier, type Notifier } from "./notify";
export { logError } from "./logging";
