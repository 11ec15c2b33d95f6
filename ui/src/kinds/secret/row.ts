import { registerRowConverter, type RowConverter } from "../../watch";
import { text } from "../../kindkit/json";
import { dataKeys } from "../configmap/row";

const secretRow: RowConverter = (base, object) => {
  const keys = dataKeys(object);
  return { ...base, type: text(object.type), count: keys.length, keys: keys.join(", ") };
};

registerRowConverter("v1", "Secret", secretRow);
