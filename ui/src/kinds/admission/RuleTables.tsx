import { For, Show, type JSX } from "solid-js";
import { StatusBadge } from "../../components/StatusBadge";
import { SelectorExpressions } from "../../detail/FieldGrid";
import type { LabelSelector } from "../../watch";
import type { MatchResources, ResourceRule } from "./rows";
import type { StatusColors } from "../../components/statusColor";

const listText = (v: string[] | undefined, each: (s: string) => string = (s) => s) => (v && v.length > 0 ? v.map(each).join(", ") : "*");

// A table of rows, or the text that stands for none.
export function RuleTable<T>(props: { headers: string[]; rows: T[]; empty: string; cells: (row: T) => JSX.Element[]; testId?: string }) {
  return (
    <Show when={props.rows.length > 0} fallback={<div class="text-sm text-muted">{props.empty}</div>}>
      <table class="w-full text-left text-sm" data-testid={props.testId}>
        <thead class="text-xs text-muted">
          <tr>
            <For each={props.headers}>{(h) => <th class="py-1 pr-3 font-normal">{h}</th>}</For>
          </tr>
        </thead>
        <tbody>
          <For each={props.rows}>
            {(row) => (
              <tr class="border-t border-line align-top">
                <For each={props.cells(row)}>{(cell) => <td class="py-1 pr-3">{cell}</td>}</For>
              </tr>
            )}
          </For>
        </tbody>
      </table>
    </Show>
  );
}

// The resource rules of a policy or binding: "Include" rules, then "Exclude" rules.
export function MatchRules(props: { match: MatchResources | undefined; empty: string }) {
  const rows = () => [
    ...(props.match?.resourceRules ?? []).map((r) => ({ type: "Include", rule: r })),
    ...(props.match?.excludeResourceRules ?? []).map((r) => ({ type: "Exclude", rule: r })),
  ];
  return (
    <RuleTable
      testId="match-rules"
      headers={["Type", "API Groups", "API Versions", "Operations", "Resources", "Scope"]}
      rows={rows()}
      empty={props.empty}
      cells={(r: { type: string; rule: ResourceRule }) => [
        r.type,
        listText(r.rule.apiGroups, (g) => (g === "" ? "(core)" : g)),
        listText(r.rule.apiVersions),
        listText(r.rule.operations),
        listText(r.rule.resources),
        r.rule.scope || "*",
      ]}
    />
  );
}

export const hasSelector = (s: LabelSelector | undefined) => Object.keys(s?.matchLabels ?? {}).length > 0 || (s?.matchExpressions ?? []).length > 0;

// Labels as chips, expressions one per line.
export function SelectorView(props: { selector: LabelSelector | undefined }) {
  return (
    <div class="flex flex-col gap-1">
      <div class="flex flex-wrap gap-1">
        <For each={Object.entries(props.selector?.matchLabels ?? {})}>
          {([k, v]) => <span class="rounded bg-soft/15 px-1.5 py-0.5 text-xs">{`${k}=${v}`}</span>}
        </For>
      </div>
      <Show when={(props.selector?.matchExpressions ?? []).length > 0}>
        <SelectorExpressions expressions={props.selector?.matchExpressions} />
      </Show>
    </div>
  );
}

export function Badges(props: { values: string[]; colors: StatusColors }) {
  return (
    <span class="flex flex-wrap gap-1">
      <For each={props.values}>{(v) => <StatusBadge status={v} colors={props.colors} />}</For>
    </span>
  );
}
