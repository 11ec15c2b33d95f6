import { useTabs } from "../explorer/Explorer";
import type { TabViewProps } from "../explorer/views";
import { useFavorites } from "../favorites/favorites";
import { ResourceList } from "../table/ResourceList";
import { releaseColumns } from "./columns";
import { releaseRowEntries, selectionEntries } from "./menus";
import { HELM_API_VERSION, RELEASE_KIND } from "./release";

export default function ReleaseList(props: TabViewProps) {
  const favorites = useFavorites();
  const tabs = useTabs();
  const deps = { isFavorite: favorites.isFavorite, toggleFavorite: favorites.toggleFavorite, navigate: (p: string) => tabs.navigateTo(p) };
  return (
    <ResourceList
      {...props}
      apiVersion={HELM_API_VERSION}
      kind={RELEASE_KIND}
      columnsDef={releaseColumns}
      namespaced
      menuActions={{ single: (_ref, row) => releaseRowEntries(row, deps), multiple: (_refs, rows) => selectionEntries(rows) }}
    />
  );
}
