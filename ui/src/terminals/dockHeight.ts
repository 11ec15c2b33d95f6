const EMPTY_DOCK_HEIGHT = "2rem";
const DEFAULT_DOCK_HEIGHT = "13rem";
const OPENED_DOCK_HEIGHT = "14rem";
const MIN_DOCK_REM = 2;
const MAX_DOCK_REM = 60;
// A dock this low or lower grows to OPENED_DOCK_HEIGHT when a terminal opens.
const LOW_DOCK_REM = 8;

// The stored height in rem, when it is "{n}rem" within the bounds.
function storedRem(stored: string | undefined): number | undefined {
  const m = /^(\d+(?:\.\d+)?)rem$/.exec(stored ?? "");
  if (!m) return undefined;
  const n = Number(m[1]);
  return n >= MIN_DOCK_REM && n <= MAX_DOCK_REM ? n : undefined;
}

export function dockHeight(stored: string | undefined, hasSessions: boolean): string {
  if (!hasSessions) return EMPTY_DOCK_HEIGHT;
  return storedRem(stored) === undefined ? DEFAULT_DOCK_HEIGHT : (stored as string);
}

// The height to store as a terminal opens, or undefined to keep the stored one.
export function heightOnOpen(stored: string | undefined): string | undefined {
  const rem = storedRem(stored) ?? parseFloat(DEFAULT_DOCK_HEIGHT);
  return rem <= LOW_DOCK_REM ? OPENED_DOCK_HEIGHT : undefined;
}

// The height while the top edge is dragged from pointer y `startY` to `y`.
export function draggedHeight(startPx: number, startY: number, y: number, remPx: number): string {
  const rem = (startPx + (startY - y)) / remPx;
  const clamped = Math.min(MAX_DOCK_REM, Math.max(MIN_DOCK_REM, rem));
  return `${Math.round(clamped * 100) / 100}rem`;
}
