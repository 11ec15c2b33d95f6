import { Match, Show, Switch } from "solid-js";
import { helmDialog } from "./dialogs";
import { RollbackDialog } from "./RollbackDialog";
import { UninstallDialog } from "./UninstallDialog";
import { UpgradeDialog } from "./UpgradeDialog";

// The window's Helm dialogs, one at a time.
export function HelmDialogs() {
  return (
    <Show when={helmDialog()} keyed>
      {(d) => (
        <Switch>
          <Match when={d.kind === "upgrade" && d}>{(u) => <UpgradeDialog {...u()} />}</Match>
          <Match when={d.kind === "rollback" && d}>{(r) => <RollbackDialog release={r().release} revision={r().revision} />}</Match>
          <Match when={d.kind === "uninstall" && d}>{(u) => <UninstallDialog releases={u().releases} />}</Match>
        </Switch>
      )}
    </Show>
  );
}
