import { openWithSystem } from "../command/commands";

// Opens a web or file address with the system's default handler, within the
// shell's open scope.
export function openExternal(address: string): Promise<void> {
  return openWithSystem({ path: address });
}
