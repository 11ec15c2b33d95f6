import { namedTarget } from "../../kindkit/cells";
import { obj, text } from "../../kindkit/json";
import { Field, fieldsPage, Link, Status } from "../storagePages";
import { volumeAttachmentStatusColors } from "./row";

const driver = namedTarget("storage.k8s.io/v1", "CSIDriver", "attacher");
const errorOf = (status: unknown, key: string) => text(obj(obj(status)[key]).message);

export default fieldsPage("storage.k8s.io/v1", "VolumeAttachment", (row, object) => (
  <>
    <Field name="Attached"><Status status={row().status} colors={volumeAttachmentStatusColors} /></Field>
    <Field name="Attacher"><Link to={driver(row())} /></Field>
    <Field name="Attach Error" span={2}>{errorOf(object().status, "attachError")}</Field>
    <Field name="Detach Error" span={2}>{errorOf(object().status, "detachError")}</Field>
  </>
));
