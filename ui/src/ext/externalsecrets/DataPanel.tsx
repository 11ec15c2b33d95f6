import { createMemo, createSignal, For, Match, Show, Switch } from "solid-js";
import { STATUS_TEXT } from "../../components/statusColor";
import { CopyButton } from "../../detail/CopyButton";
import { SubTitle } from "../../detail/FieldGrid";
import { useDetailView } from "../../detail/viewContext";
import { decodeSecretValue } from "../../kinds/data/entries";
import { obj, type Json } from "../../kindkit/json";
import { formatAge, useTicker } from "../../table/age";
import { Dash } from "../../table/Muted";
import { useResourceObject } from "../../watch/useResourceObject";
import { HoldButton } from "../../compare/HoldButton";
import { RefLink } from "./RefLink";
import { dataRows, type DataRow, type KeySource } from "./sources";

// Where a key comes from, as the data tables show it.
function SourceText(props: { source: KeySource; context: string; namespace: string }) {
  return (
    <Switch>
      <Match when={props.source.type === "store" && props.source}>
        {(s) => (
          <span>
            {`${s().kind}: `}
            <RefLink
              noTruncate
              to={{ context: props.context, apiVersion: "external-secrets.io/v1", kind: s().kind, namespace: s().kind === "ClusterSecretStore" ? undefined : props.namespace, name: s().name }}
            />
            {` / ${s().property ? `${s().key} / ${s().property}` : s().key}`}
          </span>
        )}
      </Match>
      <Match when={props.source.type === "generator" && props.source}>
        {(g) => (
          <span>
            {`${g().kind}: `}
            <RefLink noTruncate to={{ context: props.context, apiVersion: g().apiVersion, kind: g().kind, namespace: props.namespace, name: g().name }} />
          </span>
        )}
      </Match>
      <Match when={props.source.type === "text" && props.source}>{(t) => <span>{t().text}</span>}</Match>
    </Switch>
  );
}

// A fixed mask stands for every hidden value, whatever its length: the
// value itself is decoded only once revealed.
const MASK = "••••••••••••";

function DataValue(props: { row: DataRow; context: string; namespace: string; revealed: boolean; toggle: () => void }) {
  const decoded = createMemo(() => (props.revealed && props.row.stored !== undefined ? decodeSecretValue(props.row.stored) : undefined));
  // Read when the button is pressed, not before.
  const copyText = () => {
    const d = decodeSecretValue(props.row.stored ?? "");
    return "text" in d ? d.text : "";
  };
  const binary = () => {
    if (props.row.stored === undefined) return undefined;
    const d = decodeSecretValue(props.row.stored);
    return "binary" in d ? d.binary : undefined;
  };
  const onClick = () => {
    if ((window.getSelection()?.toString() ?? "") !== "") return;
    props.toggle();
  };
  return (
    <div class="group flex flex-col gap-1 border-b border-line p-2 text-sm" data-testid="secret-data-row" data-key={props.row.key}>
      <div class="flex items-center gap-2">
        <span class="font-medium text-strong">{props.row.key}</span>
        <Show when={props.row.source}>
          {(source) => (
            <span class="text-xs text-muted" data-testid="key-source">
              (<SourceText source={source()} context={props.context} namespace={props.namespace} />)
            </span>
          )}
        </Show>
        <Show when={props.row.stored !== undefined && binary() === undefined}>
          <span class="invisible group-hover:visible">
            <CopyButton text={copyText()} tooltip="Copy Value" />
          </span>
        </Show>
      </div>
      <Switch>
        <Match when={props.row.stored === undefined}>
          <Dash />
        </Match>
        <Match when={binary() !== undefined}>
          <span class="text-xs text-muted" data-testid="value-binary">{`binary, ${binary()} bytes`}</span>
        </Match>
        <Match when={true}>
          <div class="cursor-pointer" onClick={onClick} data-testid="secret-data-value" data-revealed={props.revealed ? "true" : "false"}>
            <Show when={decoded()} fallback={<span class="select-none text-xs tracking-widest blur-sm">{MASK}</span>}>
              {(d) => <pre class="whitespace-pre-wrap break-all text-xs select-text">{"text" in d() ? (d() as { text: string }).text : ""}</pre>}
            </Show>
          </div>
        </Match>
      </Switch>
    </div>
  );
}

function Refreshed(props: { time: string }) {
  const now = useTicker(60_000);
  const at = () => Date.parse(props.time);
  return (
    <Show when={!Number.isNaN(at())}>
      <span class="text-xs font-normal text-muted" data-testid="refreshed">{`Refreshed ${formatAge(now() - at())} ago`}</span>
    </Show>
  );
}

// The keys of the Secret an ExternalSecret writes: where each comes from
// and, on demand, its value.
export function DataPanel(props: { context: string; namespace: string; secretName: string; spec: Json; refreshTime?: string }) {
  const view = useDetailView();
  const secret = useResourceObject(() => ({ context: props.context, apiVersion: "v1", kind: "Secret", namespace: props.namespace, name: props.secretName }), {
    isSleeping: view.isSleeping,
  });
  const rows = createMemo(() => dataRows(obj(secret.resource?.data), props.spec));
  const [revealAll, setRevealAll] = createSignal(false);
  // "Reveal All" held from the keyboard: the values show while the key is down.
  const [keyHeld, setKeyHeld] = createSignal(false);
  const [revealedKeys, setRevealedKeys] = createSignal<ReadonlySet<string>>(new Set());
  const revealed = (key: string) => revealAll() || keyHeld() || revealedKeys().has(key);
  const toggle = (key: string) =>
    setRevealedKeys((keys) => {
      const next = new Set(keys);
      if (revealed(key)) {
        next.delete(key);
        if (revealAll()) {
          // Hiding one value under "Reveal All" keeps the others shown.
          setRevealAll(false);
          for (const r of rows()) if (r.key !== key) next.add(r.key);
        }
      } else next.add(key);
      return next;
    });
  const hideAll = () => {
    setRevealAll(false);
    setRevealedKeys(new Set<string>());
  };
  const missing = () => !secret.loading && !secret.status?.error && secret.resource === undefined;
  return (
    <Show when={rows().length > 0}>
      <section class="col-span-full flex flex-col" data-testid="data-panel">
        <SubTitle
          name="Data"
          aside={
            <>
              <Show when={props.refreshTime}>{(t) => <Refreshed time={t()} />}</Show>
              <span class="ml-auto">
                <Show
                  when={revealAll()}
                  fallback={
                    <span data-testid="reveal-all">
                      <HoldButton onHeld={() => setRevealAll(true)} onKeyHeld={setKeyHeld}>
                        Reveal All
                      </HoldButton>
                    </span>
                  }
                >
                  <button class="rounded border border-line px-2 py-0.5 text-xs hover:bg-base-300" data-testid="hide-all" onClick={hideAll}>
                    Hide All
                  </button>
                </Show>
              </span>
            </>
          }
        />
        <Switch>
          <Match when={secret.loading}>
            <span class={`flex items-center gap-2 p-2 text-sm ${STATUS_TEXT.warning}`} data-testid="data-state">
              <span class="h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent" />
              Fetching Secret...
            </span>
          </Match>
          <Match when={secret.status?.error}>
            <span class={`p-2 text-sm ${STATUS_TEXT.warning}`} data-testid="data-state">
              {secret.status?.message}
            </span>
          </Match>
          <Match when={missing()}>
            <span class={`p-2 text-sm ${STATUS_TEXT.warning}`} data-testid="data-state">{`Target secret "${props.secretName}" not found`}</span>
          </Match>
        </Switch>
        <For each={rows()}>{(row) => <DataValue row={row} context={props.context} namespace={props.namespace} revealed={revealed(row.key)} toggle={() => toggle(row.key)} />}</For>
      </section>
    </Show>
  );
}

// Without a Secret to read: the declared keys and their sources.
export function DeclaredData(props: { context: string; namespace: string; rows: DataRow[] }) {
  return (
    <section class="col-span-full flex flex-col gap-1" data-testid="declared-data">
      <SubTitle name="Data" />
      <table class="text-sm">
        <thead>
          <tr class="text-left text-xs text-muted">
            <th>Source</th>
            <th />
            <th>Secret Key</th>
          </tr>
        </thead>
        <tbody>
          <For each={props.rows}>
            {(r) => (
              <tr>
                <td>
                  <Show when={r.source}>{(s) => <SourceText source={s()} context={props.context} namespace={props.namespace} />}</Show>
                </td>
                <td class="px-2 text-muted">→</td>
                <td>{r.key}</td>
              </tr>
            )}
          </For>
        </tbody>
      </table>
    </section>
  );
}
