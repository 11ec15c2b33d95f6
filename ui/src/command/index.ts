export { Channel } from "./channel";
export * from "./commands";
export * from "./errors";
export * from "./wire";
export { randomId, operationId } from "./random";
export { notify, createNotifier, type Notifier } from "./notify";
export { logError } from "./logging";
