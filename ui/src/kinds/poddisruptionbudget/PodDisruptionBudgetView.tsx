import type { TabViewProps } from "../../tabs/views";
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
      metrics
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
      below={(parts) => (
        <div data-testid="matching-pods">
          <FieldGrid>
            <SubTitle name="Matching Pods" />
          </FieldGrid>
          {/* policy/v1: an absent selector selects no pod, an empty one every pod of the namespace. */}
          <PodsOf
            parentKind="PodDisruptionBudget"
            context={parts.ref.context}
            namespace={parts.ref.namespace}
            labelSelector={parts.row.selectorRaw as LabelSelector | undefined}
            enabled={parts.row.selectorRaw !== undefined}
          />
        </div>
      )}
    />
  );
}
