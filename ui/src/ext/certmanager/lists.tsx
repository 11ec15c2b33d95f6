import { kindList, type KindListSpec } from "../../kindkit/kindList";
import { statusColumn, textColumn, type KindColumn } from "../../kindkit/cells";
import type { Row } from "../../watch";
import { issuerCellOf, RelativeTime } from "./cells";
import { CERT_MANAGER_VERSION, certificateStatusColors, issuerStatusColors } from "./rows";

const issuerColumn: KindColumn = () => ({ title: "Issuer", width: "12rem", filterable: true, display: issuerCellOf });
const expiresColumn: KindColumn = (key) => ({
  title: "Expires",
  width: "10rem",
  filterable: true,
  display: (row: Row) => <RelativeTime timestamp={typeof row[key] === "string" ? (row[key] as string) : undefined} alarm="past" />,
});

export const certificateListSpec: KindListSpec = {
  apiVersion: CERT_MANAGER_VERSION,
  kind: "Certificate",
  namespaced: true,
  columns: {
    status: statusColumn(certificateStatusColors, "6rem"),
    dnsNames: textColumn("DNS Names", "16rem"),
    issuer: issuerColumn,
    notAfter: expiresColumn,
  },
};

const issuerColumns = { status: statusColumn(issuerStatusColors, "6rem"), type: textColumn("Type", "8rem") };

export const CertificateList = kindList(certificateListSpec);
export const IssuerList = kindList({ apiVersion: CERT_MANAGER_VERSION, kind: "Issuer", namespaced: true, columns: issuerColumns });
export const ClusterIssuerList = kindList({ apiVersion: CERT_MANAGER_VERSION, kind: "ClusterIssuer", namespaced: false, columns: issuerColumns });
