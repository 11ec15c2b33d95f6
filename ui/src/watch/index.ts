// The watch client: live objects and rows of the explorer's lists and pages.
export * from "./types";
export { registerRowConverter, rowConverter, identityConverter, baseRow, type RowConverter } from "./converters";
export { ResourceCache, resourceCache, type CacheQuery } from "./resourceCache";
