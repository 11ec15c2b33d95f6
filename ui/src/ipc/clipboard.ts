import { clipboardReadText, clipboardWriteText } from "../command/commands";

// The system clipboard through the shell's clipboard facility.
export function writeClipboardText(text: string): Promise<void> {
  return clipboardWriteText({ text });
}

export function readClipboardText(): Promise<string> {
  return clipboardReadText();
}
