import { errorTitle, isCommandError } from "../../command/errors";
import type { Notifier } from "../../command/notify";
import { createdText } from "../texts";
import type { YamlDocument } from "./documents";

const NO_NAMESPACE = "is a namespaced resource, but no namespace was provided.";

// The cluster's 405 and the native side's refusal of a namespaced kind without namespace.
function missingNamespace(e: unknown): boolean {
  return isCommandError(e) && (e.code === 405 || (e.code === 404 && e.message.includes(NO_NAMESPACE)));
}

interface ApplyDeps {
  create: (doc: YamlDocument) => Promise<unknown>;
  notify: Pick<Notifier, "success" | "error">;
  // A failure that is not a command's: the window's failure handling.
  unhandled: (e: unknown) => void;
}

// Creates the documents in order, telling each outcome; answers the documents
// that were not created, in order, so that Apply again meets only those.
export async function applyDocuments(docs: readonly YamlDocument[], deps: ApplyDeps): Promise<YamlDocument[]> {
  const left: YamlDocument[] = [];
  for (const doc of docs) {
    if (doc.error !== undefined) {
      deps.notify.error("Invalid YAML", doc.error);
      left.push(doc);
      continue;
    }
    try {
      await deps.create(doc);
      deps.notify.success("Success!", createdText(doc.kind, doc.namespace, doc.name));
    } catch (e) {
      left.push(doc);
      if (missingNamespace(e)) deps.notify.error("Missing Namespace", `${doc.kind} ${doc.name} requires a namespace.`);
      else if (isCommandError(e)) deps.notify.error(errorTitle(e.code), e.message);
      else deps.unhandled(e);
    }
  }
  return left;
}
