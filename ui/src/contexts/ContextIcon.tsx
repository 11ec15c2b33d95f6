import { For, Match, Switch } from "solid-js";
import { useTheme } from "../frame/FrameContext";
import { useContexts } from "./ContextsProvider";
import { contextIconOf, type ContextIcon as Icon, type IconKind } from "./list";

// Marks of the clouds and local clusters: a coloured badge with a short sign.
const BADGES: Record<Exclude<IconKind, "kubernetes">, { fill: string; ink: string; sign: string }> = {
  azure: { fill: "#0078d4", ink: "#ffffff", sign: "Az" },
  oracle: { fill: "#c74634", ink: "#ffffff", sign: "OC" },
  "aws-light": { fill: "#232f3e", ink: "#ff9900", sign: "aws" },
  "aws-dark": { fill: "#ff9900", ink: "#232f3e", sign: "aws" },
  minikube: { fill: "#3b8ede", ink: "#ffffff", sign: "mk" },
  digitalocean: { fill: "#0080ff", ink: "#ffffff", sign: "DO" },
  google: { fill: "#4285f4", ink: "#ffffff", sign: "G" },
  orbstack: { fill: "#1b1b3a", ink: "#b9a6ff", sign: "Ob" },
  docker: { fill: "#1d63ed", ink: "#ffffff", sign: "D" },
};

function KubernetesMark(props: { size: number }) {
  const spokes = Array.from({ length: 7 }, (_, i) => (i * 360) / 7);
  return (
    <svg width={props.size} height={props.size} viewBox="0 0 32 32" data-icon="kubernetes" aria-hidden="true">
      <circle cx="16" cy="16" r="15" fill="#326ce5" />
      <circle cx="16" cy="16" r="7" fill="none" stroke="#fff" stroke-width="2.2" />
      <For each={spokes}>
        {(deg) => <line x1="16" y1="16" x2="16" y2="5" stroke="#fff" stroke-width="2" transform={`rotate(${deg} 16 16)`} />}
      </For>
      <circle cx="16" cy="16" r="2.4" fill="#fff" />
    </svg>
  );
}

export function IconOf(props: { icon: Icon; size: number }) {
  return (
    <Switch>
      <Match when={"url" in props.icon && props.icon}>
        {(i) => <img src={i().url} width={props.size} height={props.size} class="rounded" alt="" data-icon="url" />}
      </Match>
      <Match when={"kind" in props.icon && props.icon.kind !== "kubernetes" && BADGES[props.icon.kind as keyof typeof BADGES]}>
        {(b) => (
          <svg width={props.size} height={props.size} viewBox="0 0 32 32" data-icon={"kind" in props.icon ? props.icon.kind : ""} aria-hidden="true">
            <rect width="32" height="32" rx="7" fill={b().fill} />
            <text x="16" y="21" text-anchor="middle" font-size={b().sign.length > 2 ? "11" : "13"} font-weight="700" font-family="Inter, sans-serif" fill={b().ink}>
              {b().sign}
            </text>
          </svg>
        )}
      </Match>
      <Match when={true}>
        <KubernetesMark size={props.size} />
      </Match>
    </Switch>
  );
}

// The icon of a context by name; the Kubernetes mark for a name outside the list.
export function ContextIcon(props: { name: string; size?: number }) {
  const { contexts } = useContexts();
  const theme = useTheme();
  const icon = () => contextIconOf(contexts().find((c) => c.name === props.name), theme());
  return <IconOf icon={icon()} size={props.size ?? 24} />;
}

// The icons of up to the first three contexts, overlapping.
export function ContextIcons(props: { names: string[]; size?: number }) {
  return (
    <span class="flex items-center">
      <For each={props.names.slice(0, 3)}>
        {(name, i) => (
          <span class="flex rounded-full ring-2 ring-base-200" style={{ "margin-left": i() === 0 ? "0" : `-${Math.round((props.size ?? 24) / 3)}px`, "z-index": 3 - i() }}>
            <ContextIcon name={name} size={props.size} />
          </span>
        )}
      </For>
    </span>
  );
}
