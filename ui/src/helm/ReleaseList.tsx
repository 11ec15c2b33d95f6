import type { TabViewProps } from "../tabs/views";
import { ResourceList } from "../kindkit/ResourceList";
import { releaseColumns } from "./columns";
import { releaseMenus } from "./menus";
import { HELM_API_VERSION, RELEASE_KIND } from "./release";

export default function ReleaseList(props: TabViewProps) {
  return <ResourceList {...props} apiVersion={HELM_API_VERSION} kind={RELEASE_KIND} columnsDef={releaseColumns} namespaced menuActions={releaseMenus} />;
}
