// One level of a version's OpenAPI schema as the page draws it.

export type SchemaColor = "string" | "integer" | "boolean" | "array" | "object" | "other";

interface SchemaLine {
  key: string;
  // "{item type}[]" for an array with typed items, "unknown" without a type.
  type: string;
  color: SchemaColor;
  description?: string;
  // The schema one level deeper, when the property has properties of its own.
  children?: Record<string, unknown>;
}

type Schema = {
  type?: unknown;
  description?: unknown;
  properties?: unknown;
  items?: Schema;
};

const COLORS = new Set<SchemaColor>(["string", "integer", "boolean", "array", "object"]);
const isMap = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === "object" && !Array.isArray(v);
const text = (v: unknown) => (typeof v === "string" ? v : undefined);

function lineOf(key: string, schema: Schema): SchemaLine {
  const type = text(schema.type);
  const items = isMap(schema.items) ? schema.items : undefined;
  const itemType = text(items?.type);
  const isArray = type === "array";
  const line: SchemaLine = {
    key,
    type: isArray && itemType ? `${itemType}[]` : (type ?? "unknown"),
    color: type && COLORS.has(type as SchemaColor) ? (type as SchemaColor) : "other",
  };
  const description = isArray && text(items?.description) !== undefined ? text(items?.description) : text(schema.description);
  if (description) line.description = description;
  const nested = isArray ? items?.properties : schema.properties;
  if (isMap(nested) && Object.keys(nested).length > 0) line.children = nested;
  return line;
}

// The property lines of one level, in the schema's order.
export function schemaLines(properties: unknown): SchemaLine[] {
  if (!isMap(properties)) return [];
  return Object.entries(properties).map(([key, schema]) => lineOf(key, isMap(schema) ? (schema as Schema) : {}));
}

// The top level of a version: the properties of its openAPIV3Schema.
export const versionProperties = (schema: unknown): unknown => (isMap(schema) ? schema.properties : undefined);
