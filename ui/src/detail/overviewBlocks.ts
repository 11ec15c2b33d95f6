import type { WatchedObject } from "../watch/types";

const hasKeys = (v: unknown) => v !== null && typeof v === "object" && Object.keys(v).length > 0;
const NOT_DATA = new Set(["apiVersion", "kind", "metadata", "headers", "spec", "status"]);

// The object's own fields in read-only blocks: "Spec", "Status" and "Data" (everything else).
export function overviewBlocks(object: WatchedObject): { title: string; value: unknown }[] {
  const blocks: { title: string; value: unknown }[] = [];
  if (hasKeys(object.spec)) blocks.push({ title: "Spec", value: object.spec });
  if (hasKeys(object.status)) blocks.push({ title: "Status", value: object.status });
  const data = Object.fromEntries(Object.entries(object).filter(([k]) => !NOT_DATA.has(k)));
  if (Object.keys(data).length > 0) blocks.push({ title: "Data", value: data });
  return blocks;
}
