import type { TabViewProps } from "../../tabs/views";
import { KindPage } from "../../kindkit/KindPage";
import { DataEntries } from "../data/DataEntries";
import { ConfigMapEntry } from "../data/ConfigMapEntry";
import "./row";

export default function ConfigMapView(props: TabViewProps) {
  return (
    <KindPage
      view={props}
      apiVersion="v1"
      kind="ConfigMap"
      deletable
      overview={(object, ref) => <DataEntries data={object().data}>{(entry) => <ConfigMapEntry objectRef={ref} entry={entry} />}</DataEntries>}
    />
  );
}
