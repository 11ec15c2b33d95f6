import type { TabViewProps } from "../../explorer/views";
import { StatusBadge } from "../../components/StatusBadge";
import { Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import type { LabelSelector } from "../../watch";
import { SelectorView } from "../admission/RuleTables";
import { KindPage } from "../clusterKindPage";
import { PodsOf } from "../clusterPods";
import { podDisruptionBudgetStatusColors } from "./row";

export default function PodDisruptionBudgetView(props: TabViewProps) {
  return (
    <KindPage
      view={props}
      apiVersion="policy/v1"
      kind="PodDisruptionBudget"
      overview={({ row }) => (
        <FieldGrid>
          <Field name="Status">
            <StatusBadge status={String(row.status)} colors={podDisruptionBudgetStatusColors} />
          </Field>
          <Field name="Policy">{String(row.policy ?? "")}</Field>
          <Field name="Pod Selector" span={2}>
            <SelectorView selector={row.selectorRaw as LabelSelector | undefined} />
          </Field>
        </FieldGrid>
      )}
      below={({ row, ref }) => (
        <div data-testid="matching-pods">
          <FieldGrid>
            <SubTitle name="Matching Pods" />
          </FieldGrid>
          {/* policy/v1: an absent selector selects no pod, an empty one every pod of the namespace. */}
          <PodsOf
            parentKind="PodDisruptionBudget"
            context={ref.context}
            namespace={ref.namespace}
            labelSelector={row.selectorRaw as LabelSelector | undefined}
            enabled={row.selectorRaw !== undefined}
          />
        </div>
      )}
    />
  );
}
