import { list, obj, text, type Json } from "../../kindkit/json";
import { ruleLines, type Backend, type RuleLine } from "./rows";

export interface MatchBlock {
  headers: string[];
  queryParams: string[];
  backends: Backend[];
}

export interface RuleSection {
  key: string;
  // HTTP: the path and its type; gRPC: the method and its match type.
  path?: string;
  pathType?: string;
  method?: string;
  matchType?: string;
  // TLS and TCP: the rule's number, from 1.
  rule?: number;
  blocks: MatchBlock[];
}

const matchTexts = (items: Json[] | undefined): string[] =>
  (items ?? []).map((h) => {
    const type = text(h.type);
    return `${text(h.name)}: ${text(h.value)}${type && type !== "Exact" ? ` (${type})` : ""}`;
  });

const backendsOfRule = (lines: RuleLine[], rule: number, match: number): Backend[] =>
  lines.filter((l) => l.rule === rule && l.match === match && l.backend).map((l) => l.backend!);

// A route's rules as its page shows them: HTTP and gRPC routes grouped by what
// they match (in order of first appearance), TLS and TCP routes rule by rule.
export function ruleSections(kind: string, spec: Json): RuleSection[] {
  const lines = ruleLines(kind, spec);
  if (kind !== "HTTPRoute" && kind !== "GRPCRoute") {
    return list(spec.rules).map((_, r) => ({ key: `rule-${r}`, rule: r + 1, blocks: [{ headers: [], queryParams: [], backends: backendsOfRule(lines, r, 0) }] }));
  }
  const sections = new Map<string, RuleSection>();
  const seen = new Set<string>();
  for (const l of lines) {
    const pair = `${l.rule}:${l.match}`;
    if (seen.has(pair)) continue;
    seen.add(pair);
    const key = kind === "HTTPRoute" ? `${l.pathType}:${l.path}` : `${l.method}:${l.matchType}`;
    let section = sections.get(key);
    if (!section) {
      section = kind === "HTTPRoute" ? { key, path: l.path, pathType: l.pathType, blocks: [] } : { key, method: l.method, matchType: l.matchType, blocks: [] };
      sections.set(key, section);
    }
    section.blocks.push({ headers: matchTexts(l.headers), queryParams: matchTexts(l.queryParams), backends: backendsOfRule(lines, l.rule, l.match) });
  }
  return [...sections.values()];
}

export const parentRefsOf = (spec: Json): Json[] => list(obj(spec).parentRefs);
