// The one place that decides how the "command" modifier key is spelled on this host.
// The key that plays the part of the Command key: Control on this platform.
export const COMMAND_MODIFIER = "Ctrl";
