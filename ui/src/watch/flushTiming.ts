import { timed } from "../userTiming";

// A list's flush as a user-timing measure.
export const LIST_FLUSH = "tessaryn:list-flush";

interface FlushDetail {
  kind: string;
  changes: number;
}

export function timedFlush(detail: FlushDetail, apply: () => void): void {
  timed(LIST_FLUSH, detail, apply);
}
