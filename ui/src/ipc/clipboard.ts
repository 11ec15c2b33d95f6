import { invoke } from "./invoke";

// The system clipboard through the shell's clipboard facility.
export function writeClipboardText(text: string): Promise<void> {
  return invoke<void>("plugin:clipboard|write_text", { text });
}

export function readClipboardText(): Promise<string> {
  return invoke<string>("plugin:clipboard|read_text", {});
}
