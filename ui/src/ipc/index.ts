export { Channel, CHANNEL_PREFIX } from "./channel";
export { listen, listenOnWindow, windowLabel, type UnlistenFn } from "./event";
export { log } from "./log";
export { appVersion } from "./app";
export { openExternal } from "./opener";
export { openNativeStore, STORE_CHANGE_EVENT } from "./store";
export { nativeWindowFacility } from "./windows";
export { hasNativeBridge, setTransport, type Transport } from "./transport";
