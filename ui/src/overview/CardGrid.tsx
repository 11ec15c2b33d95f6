import { For } from "solid-js";
import { useCustomResources } from "../customresources/useCustomResources";
import { StatusCard, type CardSpec, type CardWatch } from "./StatusCard";

// Whether a selected context knows a custom kind.
export function useKnownKind() {
  const custom = useCustomResources();
  return (spec: { apiVersion: string; kind: string }) => {
    const [group, version] = spec.apiVersion.split("/");
    return custom.getCustomResource(group, version, spec.kind) !== undefined;
  };
}

export function Cards(props: { cards: CardSpec[]; watch: CardWatch }) {
  return (
    <div class="flex flex-wrap gap-3" data-testid="status-cards">
      <For each={props.cards}>{(spec) => <StatusCard spec={spec} watch={props.watch} />}</For>
    </div>
  );
}
