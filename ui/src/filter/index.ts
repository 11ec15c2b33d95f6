export { type Filter, matchRow, parseFilter } from "./query";
export { type SearchedColumn, type SearchScope, searchedValues, searchText } from "./searchText";
export { createFilterCache } from "./cache";
export { filterHelp } from "./help";
