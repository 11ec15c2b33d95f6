import { registerLazyViews } from "../../tabs/views";
import { registerKarpenterRows } from "./row";

// Karpenter kinds: node pools, node claims and node classes: their rows, lists and pages.
export function registerKarpenter(): void {
  registerKarpenterRows();
  const kinds = ["NodePool", "NodeClaim", "EC2NodeClass", "AKSNodeClass", "GCENodeClass"] as const;
  registerLazyViews(() => import("./lists"), kinds.map((kind) => `${kind}List` as const));
  registerLazyViews(() => import("./pages"), kinds.map((kind) => `${kind}View` as const));
}
