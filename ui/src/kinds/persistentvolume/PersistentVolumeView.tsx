import { namedTarget } from "../../kindkit/cells";
import { obj, text } from "../../kindkit/json";
import { capacityText, Field, fieldsPage, Link, Status } from "../storagePages";
import { persistentVolumeStatusColors } from "./row";

const claim = namedTarget("v1", "PersistentVolumeClaim", "claimRefName", "claimRefNamespace");

export default fieldsPage("v1", "PersistentVolume", (row, object) => (
  <>
    <Field name="Claim"><Link to={claim(row())} /></Field>
    <Field name="Phase"><Status status={row().status} colors={persistentVolumeStatusColors} /></Field>
    <Field name="Capacity">{capacityText(row().capacity)}</Field>
    <Field name="Access Modes">{String(row().accessModes ?? "")}</Field>
    <Field name="Reclaim Policy">{String(row().reclaimPolicy ?? "")}</Field>
    <Field name="Volume Mode">{String(row().volumeMode ?? "")}</Field>
    <Field name="Storage Class">{String(row().storageClass ?? "")}</Field>
    <Field name="Reason">{String(row().reason ?? "")}</Field>
    <Field name="Message" span={4}>{text(obj(object().status).message)}</Field>
  </>
));
