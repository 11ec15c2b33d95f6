import { DateTime } from "luxon";
import type { StatusColor } from "../../components/statusColor";
import type { CertificateSummary } from "../../command/wire";
export type { CertificateSummary };

export const CERTIFICATE_KEYS = new Set(["tls.crt", "ca.crt"]);

// The native side writes dates as "Jan  5 12:00:00 2025 +00:00"; browsers
// read such texts differently, so they are parsed by their one format.
export function certificateDate(text: string): DateTime | undefined {
  const d = DateTime.fromFormat(text.trim().replace(/\s+/g, " "), "LLL d HH:mm:ss yyyy ZZ", { locale: "en-US", setZone: true });
  return d.isValid ? d : undefined;
}

const HOUR = 3_600_000;
const DAY = 24 * HOUR;

function relativeTime(date: DateTime, now: number): string {
  const diff = date.toMillis() - now;
  const hours = Math.round(Math.abs(diff) / HOUR);
  const amount = hours < 24 ? `${hours}h` : `${Math.round(Math.abs(diff) / DAY)}d`;
  return diff < 0 ? `${amount} ago` : `in ${amount}`;
}

type Segment = { text: string; color?: StatusColor };
type Line = Segment[];

function validity(c: CertificateSummary, now: number): Segment {
  const before = certificateDate(c.not_before);
  const after = certificateDate(c.not_after);
  if (!before || !after) return { text: "Unknown", color: "muted" };
  if (after.toMillis() < now) return { text: "Expired", color: "error" };
  if (before.toMillis() > now) return { text: "Not Yet Valid", color: "warning" };
  return { text: "Valid", color: "success" };
}

const INDENT = "    ";

function dateLine(label: string, text: string, now: number): Line | undefined {
  if (!text) return undefined;
  const d = certificateDate(text);
  return [{ text: `${INDENT}${label}: ${text}${d ? ` ${relativeTime(d, now)}` : ""}` }];
}

// The lines of one certificate's block.
export function certificateLines(c: CertificateSummary, now: number): Line[] {
  const lines: (Line | undefined)[] = [
    [{ text: `Version: ${c.version}` }],
    [{ text: "Serial Number:" }],
    [{ text: `${INDENT}${c.serial}` }],
    [{ text: `Signature Algorithm: ${c.algorithm}` }],
    [{ text: `Issuer: ${c.issuer}` }],
    [{ text: `Subject: ${c.subject}` }],
    [{ text: "Validity: " }, validity(c, now)],
    dateLine("Not Before", c.not_before, now),
    dateLine("Not After", c.not_after, now),
  ];
  if (c.san.length > 0) {
    lines.push([{ text: "Extensions:" }], [{ text: `${INDENT}Subject Alternative Name:` }]);
    for (const name of c.san) lines.push([{ text: `${INDENT}${INDENT}${name}` }]);
  }
  return lines.filter((l): l is Line => l !== undefined);
}
