// The sign of an empty cell.
export function Dash() {
  return <span class="text-muted">-</span>;
}
