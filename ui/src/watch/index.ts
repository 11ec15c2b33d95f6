// The watch client: live objects and rows of the explorer's lists and pages.
export * from "./types";
export { registerRowConverter, rowConverter, identityConverter, baseRow, type RowConverter } from "./converters";
export { ResourceCache, resourceCache, type CacheQuery } from "./resourceCache";
export { compareValues, rowComparator, sortValue } from "./compare";
export { createRowStore, BINARY_SEARCH_LIMIT, type RowStore, type RowChanges } from "./rowStore";
export { type ColumnDef, type ColumnsDef, initialSortOf } from "./columns";
export { normalizeNamespace, watchedNamespaces, fieldSelectorText, labelSelectorText } from "./selectors";
export { onSignedIn, onStateReset, SIGNED_IN_EVENT } from "./signedIn";
export { METRICS_KINDS, type ListMetricsRefresher, type ObjectMetricsRefresher, type ListMetricsRequest, type ObjectMetricsRequest } from "./metrics";
export { defaultWatchDeps, type WatchDeps, type WatchClock } from "./deps";
export { useResourceList, type ResourceList, type ResourceListOptions } from "./useResourceList";
