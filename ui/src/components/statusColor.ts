// The five colours a status word can take, the same in every table, badge and card.
export type StatusColor = "success" | "warning" | "error" | "info" | "muted";

// A kind's rule from its status words to colours.
export type StatusColors = (status: string) => StatusColor;

// Whole class names, so that the stylesheet build finds them.
export const STATUS_TEXT: Record<StatusColor, string> = {
  success: "text-status-success",
  warning: "text-status-warning",
  error: "text-status-error",
  info: "text-status-info",
  muted: "text-status-muted",
};

export const STATUS_BADGE: Record<StatusColor, string> = {
  success: "bg-status-success/15 text-status-success",
  warning: "bg-status-warning/15 text-status-warning",
  error: "bg-status-error/15 text-status-error",
  info: "bg-status-info/15 text-status-info",
  muted: "bg-status-muted/15 text-status-muted",
};

// A rule from a table of words, with the colour of every other word.
export function statusColors(known: Record<string, StatusColor>, otherwise: StatusColor): StatusColors {
  return (status) => (Object.hasOwn(known, status) ? known[status] : otherwise);
}
