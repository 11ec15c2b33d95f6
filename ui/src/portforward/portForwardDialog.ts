import { IconArrowsLeftRight } from "@tabler/icons-solidjs";
import { createSignal } from "solid-js";
import type { ObjectRef } from "../watch";

export interface PortForwardRequest {
  ref: ObjectRef;
  // The port a page's button names; the first choice's otherwise.
  port?: string | number;
}

const [request, setRequest] = createSignal<PortForwardRequest>();

export const portForwardRequest = request;
export const openPortForward = (ref: ObjectRef, port?: string | number) => setRequest({ ref, port });
export const closePortForward = () => setRequest(undefined);

// "Port Forward" of a pod's, workload's or Service's row menu.
export const portForwardEntry = (ref: ObjectRef) => ({ label: "Port Forward", icon: IconArrowsLeftRight, onSelect: () => openPortForward(ref) });
