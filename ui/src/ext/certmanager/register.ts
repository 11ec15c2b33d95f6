import { registerLazyViews } from "../../tabs/views";
import { registerCertManagerRows } from "./rows";

// cert-manager kinds: certificates and issuers: their rows, lists and pages.
export function registerCertManager(): void {
  registerCertManagerRows();
  registerLazyViews(() => import("./lists"), ["CertificateList", "IssuerList", "ClusterIssuerList"]);
  registerLazyViews(() => import("./pages"), ["CertificateView", "IssuerView", "ClusterIssuerView"]);
}
