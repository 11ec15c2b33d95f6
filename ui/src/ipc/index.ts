export { Channel, CHANNEL_PREFIX } from "./channel";
export { invoke, type InvokeArgs } from "./invoke";
export { listen, listenOnWindow, windowLabel, type EventCallback, type UnlistenFn } from "./event";
export { log, type LogLevel } from "./log";
export { appVersion } from "./app";
export { openExternal } from "./opener";
export { openNativeStore, STORE_CHANGE_EVENT, type StoreChangeNotice } from "./store";
export { nativeWindowFacility } from "./windows";
export { hasNativeBridge, setTransport, type Transport, type Delivery } from "./transport";
