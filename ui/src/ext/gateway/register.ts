import { registerLazyViews } from "../../tabs/views";
import { registerGatewayRows } from "./rows";

// Gateway API kinds: gateway classes, gateways and routes: their rows, lists and pages.
export function registerGateway(): void {
  registerGatewayRows();
  const kinds = ["GatewayClass", "Gateway", "HTTPRoute", "GRPCRoute", "TLSRoute", "TCPRoute"] as const;
  registerLazyViews(() => import("./lists"), kinds.map((kind) => `${kind}List` as const));
  registerLazyViews(() => import("./pages"), kinds.map((kind) => `${kind}View` as const));
}
