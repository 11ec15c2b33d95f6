import { Match, Switch } from "solid-js";
import { DeleteAllDialog, DeleteDialog } from "./DeleteDialogs";
import { actionDialog, type ActionDialog } from "./dialogs";
import { RestartAllDialog, RestartDialog } from "./RestartDialogs";
import { RollbackDialog } from "./RollbackDialog";
import { ScaleAllDialog, ScaleDialog, ScaleRangeDialog } from "./ScaleDialogs";

type Of<T extends ActionDialog["type"]> = Extract<ActionDialog, { type: T }>;

const is =
  <T extends ActionDialog["type"]>(type: T) =>
  (): Of<T> | undefined => {
    const d = actionDialog();
    return d?.type === type ? (d as Of<T>) : undefined;
  };

// The window's action dialog, a new one for each request.
export function ActionDialogs() {
  return (
    <Switch>
      <Match when={is("delete")()} keyed>{(d) => <DeleteDialog object={d.ref} afterDelete={d.afterDelete} />}</Match>
      <Match when={is("deleteAll")()} keyed>{(d) => <DeleteAllDialog refs={d.refs} />}</Match>
      <Match when={is("restart")()} keyed>{(d) => <RestartDialog object={d.ref} />}</Match>
      <Match when={is("restartAll")()} keyed>{(d) => <RestartAllDialog refs={d.refs} />}</Match>
      <Match when={is("scale")()} keyed>{(d) => <ScaleDialog target={d.target} />}</Match>
      <Match when={is("scaleAll")()} keyed>{(d) => <ScaleAllDialog targets={d.targets} />}</Match>
      <Match when={is("scaleRange")()} keyed>{(d) => <ScaleRangeDialog object={d.ref} range={d.range} />}</Match>
      <Match when={is("rollback")()} keyed>{(d) => <RollbackDialog object={d.ref} revision={d.revision} />}</Match>
      <Match when={is("custom")()} keyed>{(d) => d.render()}</Match>
    </Switch>
  );
}
