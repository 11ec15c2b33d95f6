export { type Filter, type FilterNode, matchRow, parseFilter } from "./query";
export { type SearchedColumn, type SearchScope, searchedValues, searchText } from "./searchText";
export { createFilterCache, type FilterCache } from "./cache";
