import { IconCertificate, IconCloud, IconGitBranch, IconLock, IconPuzzle, IconRoute, IconScale, IconServer, IconStack2, IconTopologyStar3, IconBolt, IconChartLine } from "@tabler/icons-solidjs";
import { createMemo, createSignal, Show, type Component } from "solid-js";
import { Dynamic } from "solid-js/web";
import { keys } from "../state/keys";
import { persistedObject } from "../state/persisted";
import { crdIconChoice } from "./iconChoice";

const DEFAULT_ICON_SERVICE = "https://tessaryn.dev";

const PICTURES: Record<string, Component<{ size?: number; class?: string }>> = {
  argo: IconGitBranch,
  flux: IconGitBranch,
  certificate: IconCertificate,
  mesh: IconTopologyStar3,
  nodes: IconServer,
  scale: IconScale,
  serverless: IconBolt,
  cluster: IconStack2,
  monitoring: IconChartLine,
  gateway: IconRoute,
  secret: IconLock,
  cloud: IconCloud,
  generic: IconPuzzle,
};

// The menu settings: server icons on by default, the icon service's address.
function menuSettings() {
  return persistedObject<{ useServerIcons?: boolean; iconService?: string }>(keys.menuSettings, { useServerIcons: true });
}

// A display group's picture; an image that fails to load gives the generic icon.
export function CrdIcon(props: { group: string; iconUrls: (string | undefined)[] }) {
  const [settings] = menuSettings();
  const choice = createMemo(() =>
    crdIconChoice(props.group, props.iconUrls, settings().useServerIcons !== false, settings().iconService || DEFAULT_ICON_SERVICE),
  );
  const [failed, setFailed] = createSignal<string>();
  const picture = () => PICTURES[choice().builtin ?? "generic"] ?? IconPuzzle;
  return (
    <Show
      when={choice().url && failed() !== choice().url ? choice().url : undefined}
      fallback={<Dynamic component={failed() ? IconPuzzle : picture()} size={12} />}
    >
      {(url) => <img src={url()} alt="" class="h-3 w-3 shrink-0" onError={() => setFailed(url())} data-testid="crd-icon" />}
    </Show>
  );
}
