import type { TabViewProps } from "../../tabs/views";
import { StatusBadge } from "../../components/StatusBadge";
import { Field, FieldGrid } from "../../detail/FieldGrid";
import { KindPage } from "../clusterKindPage";
import { globalDefaultColors, preemptionColors, yesNo } from "./PriorityClassList";

export default function PriorityClassView(props: TabViewProps) {
  return (
    <KindPage
      view={props}
      apiVersion="scheduling.k8s.io/v1"
      kind="PriorityClass"
      overview={({ row }) => (
        <FieldGrid>
          <Field name="Value">{String(row.value ?? "")}</Field>
          <Field name="Global Default">
            <StatusBadge status={yesNo(row.globalDefault)} colors={globalDefaultColors} />
          </Field>
          <Field name="Preemption Policy">
            <StatusBadge status={String(row.preemptionPolicy)} colors={preemptionColors} />
          </Field>
          <Field name="Description" span={4}>
            {String(row.description ?? "")}
          </Field>
        </FieldGrid>
      )}
    />
  );
}
