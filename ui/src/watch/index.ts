// The watch client: live objects and rows of the explorer's lists and pages.
//
// A view hands the hooks what it already has as accessors: the selected
// contexts (`useContexts().selectedContextNames`), its tab's namespaces and its
// tab's sleep (`TabViewProps.namespaces` and `.isSleeping`), e.g.
//
//   const list = useResourceList("v1", "Pod", columns, {
//     contexts: contexts.selectedContextNames,
//     namespaces: props.namespaces,
//     isSleeping: props.isSleeping,
//   });
//
// A sleeping list aborts its watchers and keeps its rows; on waking it starts
// again from the cache, sending the uids it holds. Without `isSleeping` the
// hook counts as always awake. Each kind registers its row converter with
// `registerRowConverter` when its module loads. `testSupport.ts` has a
// hand-moved clock and a fake native side for tests of code built on these.
export * from "./types";
export { registerRowConverter, identityConverter, baseRow, type RowConverter } from "./converters";
export { ResourceCache, resourceCache } from "./resourceCache";
export { everyChange } from "./rowStore";
export { fieldSelectorText } from "./selectors";
export { onStateReset } from "./signedIn";
export { provideMetricsRefreshers } from "./metrics";
export { defaultWatchDeps, type WatchDeps, type WatchClock } from "./deps";
export { useResourceList, type ResourceList } from "./useResourceList";
export { useResourceObject } from "./useResourceObject";
