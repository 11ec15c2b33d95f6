import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";

// Rows of VolumeAttachments: the base fields for now; the kind's own fields join here.
export const volumeAttachmentRow: RowConverter = (base) => ({ ...base });

export const volumeAttachmentStatusColors = statusColors({ Attached: "success", Detached: "warning" }, "error");

registerRowConverter("storage.k8s.io/v1", "VolumeAttachment", volumeAttachmentRow);
