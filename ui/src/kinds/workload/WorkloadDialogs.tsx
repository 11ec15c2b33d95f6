import { TriggerDialog } from "../cronjob/TriggerDialog";
import { RollbackDialog } from "./rollback";

// The dialogs of workload rows and pages, one of each for the window.
export function WorkloadDialogs() {
  return (
    <>
      <RollbackDialog />
      <TriggerDialog />
    </>
  );
}
