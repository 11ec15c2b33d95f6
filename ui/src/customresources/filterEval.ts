import jsep from "jsep";

// The script evaluator handed to JSONPath for filter expressions such as
// [?(@.type=="Ready")]. Printer columns are cluster data, so no script is ever
// run: the expression is parsed and only comparisons of @-paths and literals
// are evaluated. Anything else throws, which fails the column.

const MAX_SCRIPT_LENGTH = 1000;
const MAX_DEPTH = 32;

const FORBIDDEN_KEYS = new Set(["constructor", "__proto__", "prototype"]);

type Primitive = string | number | boolean | null | undefined;

class RefusedExpression extends Error {}

function refuse(what: string): never {
  throw new RefusedExpression(`unsupported expression: ${what}`);
}

// An own property of a plain value, never anything its prototype chain lends.
export function ownProperty(value: unknown, key: string | number): unknown {
  if (value === null || typeof value !== "object") return undefined;
  const k = String(key);
  if (FORBIDDEN_KEYS.has(k) || !Object.hasOwn(value, k)) return undefined;
  return (value as Record<string, unknown>)[k];
}

function isPrimitive(v: unknown): v is Primitive {
  return v === null || (typeof v !== "object" && typeof v !== "function");
}

function compare(op: string, a: unknown, b: unknown): boolean {
  switch (op) {
    case "===":
      return a === b;
    case "!==":
      return a !== b;
    // Loose equality only between plain values: an object on either side
    // would be turned to text through its prototype.
    case "==":
      return isPrimitive(a) && isPrimitive(b) ? a == b : a === b;
    case "!=":
      return !compare("==", a, b);
  }
  if (!isPrimitive(a) || !isPrimitive(b) || a === null || a === undefined || b === null || b === undefined) return false;
  const x = a as string | number | boolean;
  const y = b as string | number | boolean;
  switch (op) {
    case "<":
      return x < y;
    case "<=":
      return x <= y;
    case ">":
      return x > y;
    case ">=":
      return x >= y;
  }
  return refuse(`operator ${op}`);
}

function evaluate(node: jsep.Expression, scope: Record<string, unknown>, depth: number): unknown {
  if (depth > MAX_DEPTH) refuse("too deeply nested");
  switch (node.type) {
    case "Literal": {
      const value = (node as jsep.Literal).value;
      if (value instanceof RegExp) refuse("regular expression");
      return value;
    }
    case "Identifier": {
      // The @-names JSONPath puts into the script (@ itself, @root, @parent ...).
      const name = (node as jsep.Identifier).name;
      if (!name.startsWith("_$_") || !Object.hasOwn(scope, name)) refuse(`name ${name}`);
      return scope[name];
    }
    case "MemberExpression": {
      const m = node as jsep.MemberExpression;
      const target = evaluate(m.object, scope, depth + 1);
      let key: string | number;
      if (!m.computed) {
        if (m.property.type !== "Identifier") refuse("member");
        key = (m.property as jsep.Identifier).name;
      } else {
        const p = m.property as jsep.Literal;
        if (p.type !== "Literal" || (typeof p.value !== "string" && typeof p.value !== "number")) refuse("computed member");
        key = p.value as string | number;
      }
      if (FORBIDDEN_KEYS.has(String(key))) refuse(`property ${String(key)}`);
      return ownProperty(target, key);
    }
    case "UnaryExpression": {
      const u = node as jsep.UnaryExpression;
      if (u.operator === "!") return !evaluate(u.argument, scope, depth + 1);
      if (u.operator === "-" && u.argument.type === "Literal" && typeof (u.argument as jsep.Literal).value === "number") {
        return -((u.argument as jsep.Literal).value as number);
      }
      return refuse(`operator ${u.operator}`);
    }
    case "BinaryExpression": {
      const b = node as jsep.BinaryExpression;
      if (b.operator === "&&") return evaluate(b.left, scope, depth + 1) && evaluate(b.right, scope, depth + 1);
      if (b.operator === "||") return evaluate(b.left, scope, depth + 1) || evaluate(b.right, scope, depth + 1);
      if (!["==", "===", "!=", "!==", "<", "<=", ">", ">="].includes(b.operator)) refuse(`operator ${b.operator}`);
      return compare(b.operator, evaluate(b.left, scope, depth + 1), evaluate(b.right, scope, depth + 1));
    }
  }
  return refuse(node.type);
}

// JSONPath's `eval` callback: `script` is the filter with its @-names
// replaced, `scope` holds their values.
export function evaluateFilter(script: string, scope: Record<string, unknown>): unknown {
  if (script.length > MAX_SCRIPT_LENGTH) refuse("too long");
  return evaluate(jsep(script), scope, 0);
}
