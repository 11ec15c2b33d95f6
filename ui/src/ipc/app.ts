import { applicationVersion } from "../command/commands";

// The running application's version, from the shell's application facility.
export function appVersion(): Promise<string> {
  return applicationVersion();
}
