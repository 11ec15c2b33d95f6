import { namedTarget } from "../../kindkit/cells";
import { obj, text } from "../../kindkit/json";
import { capacityText, Field, fieldsPage, Link, Status } from "../storagePages";
import { persistentVolumeClaimStatusColors } from "./row";

const volume = namedTarget("v1", "PersistentVolume", "volumeName");

export default fieldsPage("v1", "PersistentVolumeClaim", (row, object) => (
  <>
    <Field name="Volume"><Link to={volume(row())} /></Field>
    <Field name="Phase"><Status status={row().status} colors={persistentVolumeClaimStatusColors} /></Field>
    <Field name="Capacity">{capacityText(row().capacity)}</Field>
    <Field name="Access Modes">{String(row().accessModes ?? "")}</Field>
    <Field name="Requested">{text(obj(obj(obj(object().spec).resources).requests).storage)}</Field>
    <Field name="Volume Mode">{String(row().volumeMode ?? "")}</Field>
    <Field name="Storage Class">{String(row().storageClass ?? "")}</Field>
  </>
));
