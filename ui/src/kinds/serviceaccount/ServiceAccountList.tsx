import type { TabViewProps } from "../../explorer/views";
import { sharedColumns } from "../../table/sharedColumns";
import { ResourceList } from "../../table/ResourceList";
import { identityConverter, registerRowConverter } from "../../watch/converters";

const API_VERSION = "v1";
const KIND = "ServiceAccount";

registerRowConverter(API_VERSION, KIND, identityConverter);

const columns = sharedColumns({ apiVersion: API_VERSION, kind: KIND });

export default function ServiceAccountList(props: TabViewProps) {
  return <ResourceList {...props} apiVersion={API_VERSION} kind={KIND} columnsDef={columns} />;
}
