import { describe, expect, it } from "vitest";
import { decodeSecretValue, detectLanguage, entryPatchBody, envLines, filterEntries } from "./entries";
import { certificateDate, certificateLines, type CertificateSummary } from "./certificate";

describe("language of a data value", () => {
  it.each([
    ["config.json", "x", "json"],
    ["app.properties", "a=b", "properties"],
    ["values.yaml", "", "yaml"],
    ["values.yml", "", "yaml"],
    ["pom.xml", "", "xml"],
    ["start.sh", "", "shell"],
    ["README.md", "# x", "markdown"],
    ["run.cmd", "echo", "plaintext"],
    ["cfg.toml", "", "toml"],
    ["cert", "  -----BEGIN CERTIFICATE-----\nabc: d", "plaintext"],
    ["settings", '{"a": 1}', "json"],
    ["list", "[1, 2]", "yaml"],
    ["mapping", "a: 1\nb: 2", "yaml"],
    ["items", "- a\n- b", "yaml"],
    ["word", "hello", "plaintext"],
    ["number", "42", "plaintext"],
    ["broken", "{ a: [", "plaintext"],
  ])("%s %j is %s", (key, value, language) => {
    expect(detectLanguage(key, value)).toBe(language);
  });
});

describe("data entries", () => {
  const entries = [
    { key: "Alpha", stored: "one" },
    { key: "beta", stored: "Has ALPHA inside" },
    { key: "gamma", stored: "none" },
  ];
  it.each([
    ["", ["Alpha", "beta", "gamma"]],
    ["alpha", ["Alpha", "beta"]],
    ["  GAMMA ", ["gamma"]],
    ["zzz", []],
  ])("filter %j keeps %j", (filter, keys) => {
    expect(filterEntries(entries, filter).map((e) => e.key)).toEqual(keys);
  });

  it("patches one key with the value as a JSON string", () => {
    expect(entryPatchBody("ConfigMap", "k", 'a"b\\c')).toBe('{"data":{"k":"a\\"b\\\\c"}}');
    expect(JSON.parse(entryPatchBody("Secret", 'we"ird', "x\ny"))).toEqual({ stringData: { 'we"ird': "x\ny" } });
  });

  it("copies all values as lines, quoting those a reader would split", () => {
    expect(
      envLines([
        { key: "PLAIN", value: "abc=d" },
        { key: "SPACE", value: "a b" },
        { key: "HASH", value: "a#b" },
        { key: "QUOTES", value: `say "hi" it's` },
        { key: "SLASH", value: "C:\\dir" },
        { key: "LINES", value: "one\ntwo\r\nthree" },
        { key: "EMPTY", value: "" },
      ]),
    ).toBe(['PLAIN=abc=d', 'SPACE="a b"', 'HASH="a#b"', 'QUOTES="say \\"hi\\" it\'s"', 'SLASH="C:\\\\dir"', 'LINES="one\\ntwo\\nthree"', "EMPTY="].join("\n"));
  });

  it.each([
    [btoa("hello"), { text: "hello" }],
    [btoa(String.fromCharCode(0xc3, 0xa9)), { text: "é" }],
    [btoa(String.fromCharCode(0xff, 0xfe, 0x00)), { binary: 3 }],
    ["!!notbase64", { binary: 11 }],
    ["", { text: "" }],
  ])("decodes %s", (stored, decoded) => {
    expect(decodeSecretValue(stored)).toEqual(decoded);
  });
});

describe("certificate text", () => {
  const now = Date.UTC(2025, 0, 10, 12, 0, 0);
  const cert = (notBefore: string, notAfter: string, san: string[] = []): CertificateSummary => ({
    version: "3",
    serial: "0a:1b",
    algorithm: "sha256WithRSAEncryption",
    issuer: "CN=ca",
    subject: "CN=leaf",
    not_before: notBefore,
    not_after: notAfter,
    san,
  });
  const render = (c: CertificateSummary) => certificateLines(c, now).map((line) => line.map((s) => (s.color ? `[${s.color}:${s.text}]` : s.text)).join(""));

  it("reads the native date form with its doubled blank", () => {
    expect(certificateDate("Jan  5 12:00:00 2025 +00:00")?.toUTC().toISO()).toBe("2025-01-05T12:00:00.000Z");
    expect(certificateDate("Invalid date: the time could not be read")).toBeUndefined();
  });

  it("lays out a leaf with its names", () => {
    expect(render(cert("Jan  1 00:00:00 2025 +00:00", "Jan 11 18:00:00 2025 +00:00", ["DNSName(a.example.com)", "IPAddress(10.0.0.1)"]))).toEqual([
      "Version: 3",
      "Serial Number:",
      "    0a:1b",
      "Signature Algorithm: sha256WithRSAEncryption",
      "Issuer: CN=ca",
      "Subject: CN=leaf",
      "Validity: [success:Valid]",
      "    Not Before: Jan  1 00:00:00 2025 +00:00 10d ago",
      "    Not After: Jan 11 18:00:00 2025 +00:00 in 1d",
      "Extensions:",
      "    Subject Alternative Name:",
      "        DNSName(a.example.com)",
      "        IPAddress(10.0.0.1)",
    ]);
  });

  it.each([
    ["expired 5 hours ago", "Jan  1 00:00:00 2024 +00:00", "Jan 10 07:00:00 2025 +00:00", "[error:Expired]", "5h ago"],
    ["not yet valid", "Jan 10 15:00:00 2025 +00:00", "Jan  1 00:00:00 2026 +00:00", "[warning:Not Yet Valid]", "in 356d"],
    ["unreadable date", "Invalid date: month out of range", "Jan  1 00:00:00 2026 +00:00", "[muted:Unknown]", "in 356d"],
  ])("%s", (_, before, after, state, relative) => {
    const lines = render(cert(before, after));
    expect(lines[6]).toBe(`Validity: ${state}`);
    expect(lines.join("\n")).toContain(relative);
  });
});
