import { describe, expect, it } from "vitest";
import { ansiSegments, stripAnsi } from "./ansi";
import { ColourMap, estimateHeight, formatStamp, markTime, namePrefix, PALETTE, shortName } from "./format";
import { LineRenderer, renderText, HighlightPattern } from "./render";

describe("row names", () => {
  it.each([
    [["api-7d9f8-xk2p", "api-7d9f8-ab12"], ["xk2p", "ab12"]],
    [["web"], ["web"]],
    [["api-7d9f8-xk2p"], ["xk2p"]],
    [["api-a", "api-"], ["a", "api-"]],
    [["web-1", "db-1"], ["web-1", "db-1"]],
  ])("%j shows as %j", (names, shown) => {
    const prefix = namePrefix(names);
    expect(names.map((n) => shortName(n, prefix))).toEqual(shown);
  });

  it("gives pods and containers one colour map in order of first appearance", () => {
    const colours = new ColourMap();
    colours.add(["pod-a", "pod-b"]);
    colours.add(["app", "pod-a"]);
    expect([colours.of("pod-a"), colours.of("pod-b"), colours.of("app")]).toEqual(PALETTE.slice(0, 3));
    for (let i = 0; i < 10; i++) colours.of(`c${i}`);
    expect(colours.of("c9")).toBe(PALETTE[0]);
  });
});

describe("time stamps", () => {
  it.each([
    ["2026-01-02T03:04:05Z", "utc", "2026-01-02T03:04:05.000Z"],
    ["2026-01-02T03:04:05.123456789Z", "utc", "2026-01-02T03:04:05.123Z"],
    ["2026-01-02T04:04:05+01:00", "utc", "2026-01-02T03:04:05.000Z"],
    ["2026-01-02T03:04:05Z", "off", ""],
    ["not a time", "utc", "not a time"],
    ["not a time", "local", "not a time"],
  ] as const)("%s as %s is %j", (stamp, format, shown) => {
    expect(formatStamp(stamp, format)).toBe(shown);
  });

  it("shows local time without its first comma", () => {
    const shown = formatStamp("2026-01-02T03:04:05Z", "local");
    const expected = new Date("2026-01-02T03:04:05Z")
      .toLocaleString(undefined, { year: "numeric", month: "numeric", day: "numeric", hour: "numeric", minute: "numeric", second: "numeric" })
      .replace(",", "");
    expect(shown).toBe(expected);
    expect(markTime("2026-01-02T03:04:05.123Z")).toBe("03:04:05");
  });

  it("estimates wrapped rows by characters over the width", () => {
    const layout = { wrap: true, lineHeight: 16, charWidth: 8, viewerWidth: 800, stampWidth: 25, containerWidth: 0 };
    expect(estimateHeight(75, layout)).toBe(16);
    expect(estimateHeight(76, layout)).toBe(32);
    expect(estimateHeight(500, { ...layout, wrap: false })).toBe(16);
  });
});

describe("ANSI colours", () => {
  it.each([
    ["\x1b[31mred\x1b[0m plain", [{ text: "red", cls: "ansi-red" }, { text: " plain", cls: null }]],
    ["\x1b[1;91mbold red", [{ text: "bold red", cls: null }]],
    ["\x1b[2Kcleared", [{ text: "cleared", cls: null }]],
    ["a\x1b[Hb\x1b[96mc", [{ text: "ab", cls: null }, { text: "c", cls: "ansi-cyan" }]],
    ["\x1b[90mgrey\x1b[1mbold", [{ text: "grey", cls: "ansi-bright-black" }, { text: "bold", cls: "ansi-bold" }]],
  ])("%j", (text, segments) => {
    expect(ansiSegments(text)).toEqual(segments);
  });

  it("strips every sequence and keeps the text around it", () => {
    expect(stripAnsi("\x1b[2K\x1b[32mok\x1b[0m done")).toBe("ok done");
  });
});

describe("rendered lines", () => {
  const re = (term: string, regex = false, caseSensitive = false) => new HighlightPattern().get({ term, regex, caseSensitive });

  it.each([
    ["a <b> & c", null, "a &lt;b&gt; &amp; c"],
    ['<img src=x onerror=alert(1)> ɛxɜ', null, "&lt;img src=x onerror=alert(1)&gt; ɛxɜ"],
    ["timeout then Timeout", re("timeout"), "<mark>timeout</mark> then <mark>Timeout</mark>"],
    ["timeout then Timeout", re("Timeout", false, true), "timeout then <mark>Timeout</mark>"],
    ["a.b axb", re("a.b"), "<mark>a.b</mark> axb"],
    ["a.b axb", re("a.b", true), "<mark>a.b</mark> <mark>axb</mark>"],
    ["time(out", re("time(out", true), "time(out"],
    ["x<y", re("<"), "x<mark>&lt;</mark>y"],
    ["ab", re("x*", true), "ab"],
    [
      "\x1b[31merr\x1b[32mor\x1b[0m!",
      re("rro"),
      '<span class="ansi-red">e</span><span class="ansi-red"><mark>rr</mark></span><span class="ansi-green"><mark>o</mark></span><span class="ansi-green">r</span>!',
    ],
    ['\x1b[31m"quoted"', null, '<span class="ansi-red">&quot;quoted&quot;</span>'],
  ])("%j", (text, pattern, html) => {
    expect(renderText(text, pattern)).toBe(html);
  });

  it("caches by text, highlight and colour flag", () => {
    const r = new LineRenderer();
    const h = { term: "b", regex: false, caseSensitive: false };
    expect(r.html("abc", h)).toBe("a<mark>b</mark>c");
    expect(r.html("abc", undefined)).toBe("abc");
    expect(r.html("\x1b[31mabc", undefined, false)).toBe("abc");
    expect(r.html("\x1b[31mabc", undefined, true)).toBe('<span class="ansi-red">abc</span>');
  });
});
