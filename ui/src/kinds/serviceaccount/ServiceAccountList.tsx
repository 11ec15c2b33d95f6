import { kindList } from "../../kindkit/kindList";
import { identityConverter, registerRowConverter } from "../../watch/converters";

registerRowConverter("v1", "ServiceAccount", identityConverter);

export default kindList({ apiVersion: "v1", kind: "ServiceAccount", namespaced: true, columns: {} });
