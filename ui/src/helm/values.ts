import { toYamlBlock } from "../editor/yamlText";

const isPlainObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// The chart's defaults with the user's values over them: objects merge key by
// key, anything else (arrays included) is taken from the config. Every
// object is built fresh from own keys, so a key such as "__proto__" stays data.
export function mergeValues(defaults: unknown, config: unknown): unknown {
  if (config === undefined || config === null) return copy(defaults);
  if (!isPlainObject(defaults) || !isPlainObject(config)) return copy(config);
  const out: Record<string, unknown> = Object.create(null);
  for (const key of Object.keys(defaults)) define(out, key, copy(defaults[key]));
  for (const key of Object.keys(config)) define(out, key, Object.hasOwn(defaults, key) ? mergeValues(defaults[key], config[key]) : copy(config[key]));
  return out;
}

function define(target: Record<string, unknown>, key: string, value: unknown) {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}

function copy(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(copy);
  if (!isPlainObject(value)) return value;
  const out: Record<string, unknown> = Object.create(null);
  for (const key of Object.keys(value)) define(out, key, copy(value[key]));
  return out;
}

const isEmptyValue = (v: unknown) => v === undefined || v === null || (isPlainObject(v) && Object.keys(v).length === 0);

// Values as the dialogs print them: YAML 1.1, indent 2, empty for no values.
export function valuesText(values: unknown): string {
  return isEmptyValue(values) ? "" : toYamlBlock(values);
}
