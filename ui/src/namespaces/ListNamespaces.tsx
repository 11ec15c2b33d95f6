import { createKnownNamespaces } from "./knownNamespaces";
import { NamespaceSelector } from "./NamespaceSelector";

// The namespace selector over the namespaces the selected contexts hold.
export function ListNamespaces(props: { contexts: () => string[]; isSleeping: () => boolean; selected: string[]; onChange: (names: string[]) => void }) {
  const known = createKnownNamespaces(props.contexts, props.isSleeping);
  return (
    <NamespaceSelector
      known={known.names()}
      loading={known.loading()}
      available={known.available()}
      selected={props.selected}
      onChange={props.onChange}
    />
  );
}

