import type { ObjectRef } from "../watch/types";

// What the frame of an object page shows around the page: its window title,
// its phase and the texts of a missing object.
export function windowTitleOf(ref: ObjectRef): string {
  return `${ref.namespace ? `${ref.namespace}/` : ""}${ref.name} — ${ref.kind} — ${ref.context}`;
}

export function notFoundTexts(ref: ObjectRef): { heading: string; text: string } {
  const where = ref.namespace ? ` in ${ref.namespace} namespace` : "";
  return {
    heading: `${ref.kind} ${ref.name} not found${where}.`,
    text: `This ${ref.kind.toLowerCase()} does not exist or may have been deleted.`,
  };
}

type FramePhase = "spinner" | "not-found" | "failure" | "page";

// What the frame shows: the object whenever there is one, else by loading and error.
export function framePhase(loading: boolean, hasObject: boolean, errored: boolean): FramePhase {
  if (hasObject) return "page";
  if (loading) return "spinner";
  return errored ? "failure" : "not-found";
}
