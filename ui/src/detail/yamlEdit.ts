import { applyPatch, buildPatch, deepEqual, type PatchOp } from "../editor/patch";
import { parseYaml, toYaml, type TextPosition } from "../editor/yamlText";
import { timed } from "../userTiming";

// What the editor's text means against the base it was started from.
export type EditState =
  | { kind: "invalid"; error: string; at?: TextPosition }
  | { kind: "patch"; ops: PatchOp[] }
  // The value differs from the base but no patch reproduces it.
  | { kind: "unpatchable"; error: string };

// Each edit's parse and patch as a user-timing measure; its detail is the text's length.
export const PARSE_AND_PATCH = "tessaryn:yaml-parse-patch";

export function editState(base: unknown, text: string): EditState {
  return timed(PARSE_AND_PATCH, { length: text.length }, () => untimedEditState(base, text));
}

function untimedEditState(base: unknown, text: string): EditState {
  const parsed = parseYaml(text);
  if (!parsed.ok) return { kind: "invalid", error: parsed.error, ...(parsed.at ? { at: parsed.at } : {}) };
  const patch = buildPatch(base, parsed.value);
  if (patch.ok) return { kind: "patch", ops: patch.ops };
  return deepEqual(base, parsed.value) ? { kind: "patch", ops: [] } : { kind: "unpatchable", error: patch.error };
}

export function changesText(n: number): string {
  return `${n} ${n === 1 ? "change" : "changes"}`;
}

// What the edit bar says, in place of the count, of a text that does not parse.
export function notParsedText(at: TextPosition | undefined): string {
  return at ? `Invalid YAML at line ${at.line}, column ${at.column}` : "Invalid YAML";
}

// The text the preview's diff shows on the right: the new document when an
// operation replaces it whole, else the patch applied to the base.
export function resultText(base: unknown, ops: PatchOp[], parsedText: string): string {
  const whole = ops.some((o) => o.path === "");
  if (!whole) {
    try {
      return toYaml(applyPatch(base, ops));
    } catch {
      // fall through to the parsed value
    }
  }
  const parsed = parseYaml(parsedText);
  return parsed.ok ? toYaml(parsed.value) : parsedText;
}

export const OP_LABELS: Record<string, string> = { add: "Add", remove: "Remove", replace: "Replace", move: "Move", copy: "Copy", test: "Test" };

// A value of the preview: text as it is, anything else as JSON.
export function shownValue(value: unknown): string {
  return typeof value === "string" ? value : JSON.stringify(value, null, 2);
}
