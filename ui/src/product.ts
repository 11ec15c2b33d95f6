export const PRODUCT_NAME = "Tessaryn";
