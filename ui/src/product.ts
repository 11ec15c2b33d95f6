export const PRODUCT_NAME = "Tessaryn";

// The maker's pages the UI links to.
export const PRODUCT_LINKS = {
  community: "https://discord.gg/tessaryn",
  issues: "https://github.com/tessaryn/tessaryn/issues",
  repository: "https://github.com/tessaryn/tessaryn",
  changelog: "https://tessaryn.dev/changelog",
} as const;
