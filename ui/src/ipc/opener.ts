import { invoke } from "./invoke";

// Opens a web or file address with the system's default handler, within the
// shell's open scope.
export function openExternal(address: string): Promise<void> {
  return invoke<void>("plugin:shell|open", { path: address });
}
