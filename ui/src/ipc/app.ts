import { invoke } from "./invoke";

// The running application's version, from the shell's application facility.
export function appVersion(): Promise<string> {
  return invoke<string>("plugin:app|version", {});
}
