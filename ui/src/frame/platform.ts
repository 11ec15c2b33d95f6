// The one place that decides how the "command" modifier key is spelled on this host.
export const OS = "linux";

// The key that plays the part of the Command key: Control on this platform.
export const COMMAND_MODIFIER = "Ctrl";

export function isCommandPressed(e: { ctrlKey: boolean; metaKey: boolean }): boolean {
  return e.ctrlKey;
}
