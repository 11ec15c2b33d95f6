import type * as Monaco from "monaco-editor/editor/editor.api";

// Small highlighting rules for the formats config data often holds.
const json: Monaco.languages.IMonarchLanguage = {
  tokenizer: {
    root: [
      [/"(?:[^"\\]|\\.)*"(?=\s*:)/, "type"],
      [/"(?:[^"\\]|\\.)*"/, "string"],
      [/-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?/, "number"],
      [/\b(?:true|false|null)\b/, "keyword"],
      [/[{}[\],:]/, "delimiter"],
    ],
  },
};

const properties: Monaco.languages.IMonarchLanguage = {
  tokenizer: {
    root: [
      [/^\s*[#!].*$/, "comment"],
      [/^(\s*[^=:\s]+)(\s*[=:])/, ["type", "delimiter"]],
      [/.+$/, "string"],
    ],
  },
};

const toml: Monaco.languages.IMonarchLanguage = {
  tokenizer: {
    root: [
      [/#.*$/, "comment"],
      [/^\s*\[\[?[^\]]*\]\]?/, "metatag"],
      [/"""/, "string", "@multi"],
      [/'''/, "string", "@multiLiteral"],
      [/"(?:[^"\\]|\\.)*"/, "string"],
      [/'[^']*'/, "string"],
      [/\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[-+]\d{2}:\d{2})?)?/, "number"],
      [/0x[0-9a-fA-F_]+|0o[0-7_]+|0b[01_]+/, "number"],
      [/[-+]?(?:inf|nan)\b/, "number"],
      [/[-+]?\d[\d_]*(?:\.\d+)?(?:[eE][-+]?\d+)?/, "number"],
      [/\b(?:true|false)\b/, "keyword"],
      [/[A-Za-z0-9_.-]+(?=\s*=)/, "type"],
    ],
    multi: [
      [/"""/, "string", "@pop"],
      [/./, "string"],
    ],
    multiLiteral: [
      [/'''/, "string", "@pop"],
      [/./, "string"],
    ],
  },
};

export function registerLanguages(monaco: typeof Monaco): void {
  for (const [id, rules] of [["json", json], ["properties", properties], ["toml", toml]] as const) {
    monaco.languages.register({ id });
    monaco.languages.setMonarchTokensProvider(id, rules);
  }
}
