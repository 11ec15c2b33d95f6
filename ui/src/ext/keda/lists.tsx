import { CompareSelected, DeleteAll, ScaleMinMax, Separator } from "../../actions/entries";
import { objectEntries } from "../../actions/menus";
import type { ReplicaRange } from "../../actions/dialogs";
import { textColumn, type KindColumn } from "../../kindkit/cells";
import { kindList } from "../../kindkit/kindList";
import { ObjectLink } from "../../detail/ObjectLink";
import { Dash } from "../../table/Muted";
import type { Row } from "../../watch";
import { KEDA_VERSION } from "./row";

// The replica range a ScaledObject's Scale dialogs change.
export const scaledObjectRange = (min: unknown, max: unknown): ReplicaRange => ({
  min: typeof min === "number" ? min : null,
  max: typeof max === "number" ? max : 0,
  minField: "minReplicaCount",
  maxField: "maxReplicaCount",
});

const targetColumn: KindColumn = () => ({
  title: "Target",
  width: "16rem",
  filterable: true,
  display: (row: Row) =>
    row.targetName ? (
      <ObjectLink
        to={{ context: row.context, apiVersion: String(row.targetApiVersion), kind: String(row.targetKind), namespace: String(row.targetNamespace), name: String(row.targetName) }}
        text={String(row.target)}
      />
    ) : (
      <Dash />
    ),
});

export const ScaledObjectList = kindList({
  apiVersion: KEDA_VERSION,
  kind: "ScaledObject",
  namespaced: true,
  columns: {
    target: targetColumn,
    minMax: textColumn("Min/Max Pods"),
    triggers: textColumn("Triggers", "14rem"),
  },
  menuActions: {
    single: (ref, row) => [ScaleMinMax(ref, scaledObjectRange(row.minReplicaCount, row.maxReplicaCount)), Separator(), ...objectEntries(ref)],
    multiple: (refs) => [CompareSelected(refs), DeleteAll(refs)],
  },
});
