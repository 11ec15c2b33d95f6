import { errorText } from "../command/errors";
import { notify } from "../command/notify";
import { permalink } from "./tabPath";

export async function copyPermalink(
  contexts: string[],
  namespaces: string[],
  tabPath: string,
  writeText: (text: string) => Promise<void> = (t) => navigator.clipboard.writeText(t),
): Promise<void> {
  try {
    await writeText(permalink(contexts, namespaces, tabPath));
    notify.success("Permalink copied to clipboard");
  } catch (e) {
    notify.error("Copy failed", errorText(e));
  }
}
