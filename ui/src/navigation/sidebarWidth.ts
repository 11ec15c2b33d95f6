const SIDEBAR_MIN_REM = 12;
const SIDEBAR_MAX_REM = 40;

// The width a drag gives: the start width plus the pointer's movement, in rem
// of the current root size, within the limits; stored as "{n}rem".
export function draggedWidth(startPx: number, movedPx: number, rootPx: number): string {
  const rem = Math.min(SIDEBAR_MAX_REM, Math.max(SIDEBAR_MIN_REM, (startPx + movedPx) / rootPx));
  return `${Math.round(rem * 100) / 100}rem`;
}
