import { registerRowConverter, type RowConverter } from "../../watch";
import { obj } from "../../kindkit/json";

// The data keys of a ConfigMap or Secret (a ConfigMap's binary data included).
export function dataKeys(object: Record<string, unknown>): string[] {
  return [...Object.keys(obj(object.data)), ...Object.keys(obj(object.binaryData))];
}

const configMapRow: RowConverter = (base, object) => {
  const keys = dataKeys(object);
  return { ...base, count: keys.length, keys: keys.join(", ") };
};

registerRowConverter("v1", "ConfigMap", configMapRow);
