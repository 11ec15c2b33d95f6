import { registerLazyViews } from "../../tabs/views";
import { registerExternalSecretsRows } from "./rows";

// external-secrets kinds: external secrets and secret stores: their rows, lists and pages.
export function registerExternalSecrets(): void {
  registerExternalSecretsRows();
  registerLazyViews(() => import("./lists"), ["ExternalSecretList", "ClusterExternalSecretList", "SecretStoreList", "ClusterSecretStoreList"]);
  registerLazyViews(() => import("./pages"), ["ExternalSecretView", "ClusterExternalSecretView", "SecretStoreView", "ClusterSecretStoreView"]);
}
