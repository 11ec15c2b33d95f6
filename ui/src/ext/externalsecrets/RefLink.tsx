import { Show } from "solid-js";
import { ObjectLink, type LinkTarget } from "../../detail/ObjectLink";
import { Dash } from "../../table/Muted";
import { isObjectName } from "../../kindkit/objectName";

// A link to an object named by another object's fields; a name that cannot
// be an object's stays text, and no name is a placeholder.
export function RefLink(props: { to: LinkTarget; noTruncate?: boolean }) {
  return (
    <Show when={props.to.name !== ""} fallback={<Dash />}>
      <Show when={isObjectName(props.to.name) && (props.to.namespace === undefined || props.to.namespace === "" || isObjectName(props.to.namespace))} fallback={<span data-testid="ref-text">{props.to.name}</span>}>
        <ObjectLink to={props.to} noTruncate={props.noTruncate} />
      </Show>
    </Show>
  );
}
