export * from "./quantity";
export * from "./podResources";
export { Quantity } from "./QuantityText";
