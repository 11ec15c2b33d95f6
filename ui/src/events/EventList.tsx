import type { TabViewProps } from "../tabs/views";
import { ResourceList } from "../kindkit/ResourceList";
import { EVENT_LIST_COLUMNS } from "./columns";
import { eventListMenus } from "./menus";
import { EVENT_API_VERSION, EVENT_KIND } from "./row";

// Every event of the selected contexts and the tab's namespaces.
export default function EventList(props: TabViewProps) {
  return <ResourceList {...props} apiVersion={EVENT_API_VERSION} kind={EVENT_KIND} columnsDef={EVENT_LIST_COLUMNS} menuActions={eventListMenus} />;
}
