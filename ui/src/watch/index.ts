// The watch client: live objects and rows of the explorer's lists and pages.
export * from "./types";
export { registerRowConverter, rowConverter, identityConverter, baseRow, type RowConverter } from "./converters";
export { ResourceCache, resourceCache, type CacheQuery } from "./resourceCache";
export { compareValues, rowComparator, sortValue } from "./compare";
export { createRowStore, BINARY_SEARCH_LIMIT, type RowStore, type RowChanges } from "./rowStore";
