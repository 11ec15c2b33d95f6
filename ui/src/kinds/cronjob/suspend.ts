import { errorText, notify, patchObject } from "../../command";
import type { ObjectRef } from "../../watch";
import { suspendNotice } from "./trigger";

export async function setSuspended(ref: ObjectRef, suspend: boolean): Promise<void> {
  try {
    await patchObject(ref, { spec: { suspend } }, "merge");
    notify.success("Success!", suspendNotice(ref.namespace ?? "", ref.name, suspend));
  } catch (e) {
    notify.error("Unexpected Error", errorText(e));
  }
}
