import { create, type Delta } from "jsondiffpatch";
import { format, type Op } from "jsondiffpatch/formatters/jsonpatch";
import { applyJsonPatchRFC6902 } from "jsondiffpatch/formatters/jsonpatch-apply";

export type PatchOp = Op;

// Array members are matched by their name when they have one (containers,
// ports, env entries), else by their whole value.
function objectHash(item: object, index?: number): string {
  const named = (item as { name?: unknown }).name;
  if (typeof named === "string") return `name:${named}`;
  try {
    return JSON.stringify(item);
  } catch {
    return `index:${index}`;
  }
}

const withMoves = create({ objectHash, arrays: { detectMove: true } });
const withoutMoves = create({ objectHash, arrays: { detectMove: false } });

function clone<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

// The operations applied to a copy of `base`; throws when one does not apply.
export function applyPatch(base: unknown, ops: PatchOp[]): unknown {
  let doc = clone(base);
  for (const op of ops) {
    if (op.path === "" && (op.op === "replace" || op.op === "add")) doc = clone(op.value);
    else if (op.path === "" && op.op === "remove") doc = null;
    else {
      const holder = { doc };
      applyJsonPatchRFC6902(holder, [{ ...op, path: `/doc${op.path}`, ...("from" in op ? { from: `/doc${op.from}` } : {}) }]);
      doc = holder.doc;
    }
  }
  return doc;
}

export function deepEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const bb = b as unknown[];
    return a.length === bb.length && a.every((x, i) => deepEqual(x, bb[i]));
  }
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  return ka.length === kb.length && ka.every((k) => Object.hasOwn(b, k) && deepEqual((a as never)[k], (b as never)[k]));
}

export type PatchBuilder = (base: unknown, value: unknown) => PatchOp[];

const builder =
  (differ: typeof withMoves): PatchBuilder =>
  (base, value) => {
    const delta: Delta = differ.diff(clone(base), clone(value));
    return delta === undefined ? [] : format(delta);
  };

export const PATCH_BUILDERS: PatchBuilder[] = [builder(withMoves), builder(withoutMoves)];

function gives(base: unknown, ops: PatchOp[], value: unknown): boolean {
  try {
    return deepEqual(applyPatch(base, ops), value);
  } catch {
    return false;
  }
}

type PatchResult = { ok: true; ops: PatchOp[] } | { ok: false; error: string };

export const PATCH_MISMATCH = "The computed patch does not reproduce the edited object.";

// The JSON Patch from `base` to `value`. Every patch is checked on a copy of
// the base before anyone sees it: the differ's array moves can be wrong, so a
// patch that does not give `value` is built again without moves, and one
// that still does not is refused.
export function buildPatch(base: unknown, value: unknown, builders: PatchBuilder[] = PATCH_BUILDERS): PatchResult {
  for (const build of builders) {
    let ops: PatchOp[];
    try {
      ops = build(base, value);
    } catch {
      continue;
    }
    if (gives(base, ops, value)) return { ok: true, ops };
  }
  return { ok: false, error: PATCH_MISMATCH };
}

// The value at a JSON pointer of `doc`, or undefined.
export function valueAt(doc: unknown, pointer: string): unknown {
  if (pointer === "") return doc;
  let at: unknown = doc;
  for (const raw of pointer.slice(1).split("/")) {
    const key = raw.replace(/~1/g, "/").replace(/~0/g, "~");
    if (at === null || typeof at !== "object") return undefined;
    at = (at as Record<string, unknown>)[key];
  }
  return at;
}
