import { For, Show, type JSX } from "solid-js";
import { AgeCell } from "../table/AgeCell";
import { selectorText, sortConditions, transitionTime, type Condition, type SelectorExpression } from "./conditions";

const COLUMNS = { 2: "grid-cols-2", 3: "grid-cols-3", 4: "grid-cols-4", 6: "grid-cols-6" } as const;
const SPANS = { 1: "col-span-1", 2: "col-span-2", 3: "col-span-3", 4: "col-span-4", 6: "col-span-6" } as const;

export function FieldGrid(props: { columns?: keyof typeof COLUMNS; children: JSX.Element }) {
  return <div class={`grid gap-x-6 gap-y-3 ${COLUMNS[props.columns ?? 4]}`}>{props.children}</div>;
}

function isEmpty(children: JSX.Element): boolean {
  return children === undefined || children === null || children === "" || (Array.isArray(children) && children.length === 0);
}

export function Field(props: {
  name: string;
  aside?: JSX.Element;
  span?: keyof typeof SPANS;
  position?: "horizontal";
  truncate?: boolean;
  children?: JSX.Element;
}) {
  const horizontal = () => props.position === "horizontal";
  return (
    <div class={`min-w-0 ${SPANS[props.span ?? 1]} ${horizontal() ? "flex items-baseline gap-2" : "flex flex-col gap-0.5"}`} data-field={props.name}>
      <div class="flex items-center gap-1 text-xs text-muted">
        <span>{props.name}</span>
        {props.aside}
      </div>
      <div class={`text-sm ${props.truncate ? "truncate" : "break-words"}`}>{isEmpty(props.children) ? "-" : props.children}</div>
    </div>
  );
}

export function SubTitle(props: { name: string; aside?: JSX.Element }) {
  return (
    <div class="col-span-full mt-2 flex items-center gap-2 border-b border-line pb-1 text-sm font-semibold text-strong">
      <span>{props.name}</span>
      {props.aside}
    </div>
  );
}

// The healthy types in one line, then each unhealthy condition with its age and message.
export function ConditionsBlock(props: { kind: string; conditions: Condition[] | undefined; onlyNegative?: boolean }) {
  const sorted = () => sortConditions(props.kind, props.conditions);
  const none = () => sorted().healthy.length === 0 && sorted().unhealthy.length === 0;
  return (
    <Show when={!none()} fallback={<span>-</span>}>
      <div class="flex flex-col gap-1 text-sm" data-testid="conditions">
        <Show when={!props.onlyNegative && sorted().healthy.length > 0}>
          <div class="flex flex-wrap gap-2" data-testid="healthy-conditions">
            <For each={sorted().healthy}>{(c) => <span>{c.type}</span>}</For>
          </div>
        </Show>
        <For each={sorted().unhealthy}>
          {(c) => (
            <div data-testid="unhealthy-condition">
              <span class="text-status-error">{c.type}</span>
              <Show when={transitionTime(c)}>
                {(t) => (
                  <span class="ml-2 text-xs text-muted">
                    <AgeCell timestamp={t()} />
                  </span>
                )}
              </Show>
              <Show when={c.message}>
                <div class="text-xs break-words text-muted">{`${c.reason ?? ""}: ${c.message}`}</div>
              </Show>
            </div>
          )}
        </For>
      </div>
    </Show>
  );
}

export function SelectorExpressions(props: { expressions: SelectorExpression[] | undefined }) {
  return (
    <Show when={(props.expressions ?? []).length > 0} fallback={<span>-</span>}>
      <div class="flex flex-col">
        <For each={props.expressions}>{(e) => <span>{selectorText(e)}</span>}</For>
      </div>
    </Show>
  );
}
