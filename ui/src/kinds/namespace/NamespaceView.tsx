import type { TabViewProps } from "../../tabs/views";
import { StatusBadge } from "../../components/StatusBadge";
import { Field, FieldGrid } from "../../detail/FieldGrid";
import { KindPage } from "../clusterKindPage";
import { NamespaceResources } from "./NamespaceResources";
import { namespaceStatusColors } from "./row";

export default function NamespaceView(props: TabViewProps) {
  return (
    <KindPage
      view={props}
      apiVersion="v1"
      kind="Namespace"
      overview={({ row }) => (
        <FieldGrid>
          <Field name="Status">
            <StatusBadge status={String(row.status)} colors={namespaceStatusColors} />
          </Field>
        </FieldGrid>
      )}
      below={(parts) => <NamespaceResources context={parts.ref.context} namespace={parts.ref.name} />}
    />
  );
}
