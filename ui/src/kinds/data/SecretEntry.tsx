import { createMemo, createResource, createSignal, Match, Show, Switch } from "solid-js";
import { parseTlsCert } from "../../command";
import { CopyButton } from "../../detail/CopyButton";
import type { ObjectRef } from "../../watch/types";
import { CertificateBlocks } from "./CertificateBlocks";
import { CERTIFICATE_KEYS } from "./certificate";
import { editButton } from "./ConfigMapEntry";
import { EntryKey } from "./DataEntries";
import { EntryEditor } from "./EntryEditor";
import { decodeSecretValue, type DataEntry } from "./entries";

const textOf = (stored: string) => {
  const d = decodeSecretValue(stored);
  return "text" in d ? d.text : undefined;
};

// The certificates of a "tls.crt" or "ca.crt" value; none for a blank one.
function useCertificates(entry: () => DataEntry) {
  const certText = () => (CERTIFICATE_KEYS.has(entry().key) ? textOf(entry().stored)?.trim() || undefined : undefined);
  const [certificates] = createResource(certText, (cert) => parseTlsCert({ cert }).catch(() => []));
  return () => (certText() ? (certificates() ?? []) : []);
}

// A secret value: hidden until revealed (nothing decoded sits in the page
// before), a certificate's summaries, or the size of a binary value.
export function SecretEntry(props: { objectRef: ObjectRef; entry: DataEntry; revealAll: boolean; now: number }) {
  const [revealed, setRevealed] = createSignal(false);
  const [editing, setEditing] = createSignal(false);
  const [raw, setRaw] = createSignal(false);
  const certificates = useCertificates(() => props.entry);
  const shown = () => revealed() || props.revealAll;
  const decoded = createMemo(() => (shown() || editing() ? decodeSecretValue(props.entry.stored) : undefined));
  const binary = () => {
    const d = decodeSecretValue(props.entry.stored);
    return "binary" in d ? d.binary : undefined;
  };
  const toggle = () => {
    if ((window.getSelection()?.toString() ?? "") !== "") return;
    setRevealed((r) => !r);
  };
  // Decoded when the button is pressed, not before.
  const copied = () => textOf(props.entry.stored) ?? props.entry.stored;
  return (
    <div class="group flex flex-col gap-1 p-2" data-testid="data-entry" data-key={props.entry.key}>
      <EntryKey name={props.entry.key}>
        <Show when={binary() === undefined}>{editButton(() => setEditing(true))}</Show>
        <CopyButton text={copied()} tooltip="Copy Value" />
        <Show when={certificates().length > 0}>
          <button class="text-muted hover:text-strong" title={raw() ? "View Certificate" : "View Raw Value"} aria-label={raw() ? "View Certificate" : "View Raw Value"} onClick={() => setRaw((r) => !r)}>
            {raw() ? "⎘" : "⌗"}
          </button>
        </Show>
      </EntryKey>
      <Switch>
        <Match when={editing()}>
          <EntryEditor objectRef={props.objectRef} entryKey={props.entry.key} value={textOf(props.entry.stored) ?? ""} onClose={() => setEditing(false)} />
        </Match>
        <Match when={certificates().length > 0 && !raw()}>
          <CertificateBlocks certificates={certificates()} now={props.now} />
        </Match>
        <Match when={binary() !== undefined}>
          <span class="text-xs text-muted" data-testid="entry-binary">{`Binary data (${binary()} bytes)`}</span>
        </Match>
        <Match when={true}>
          <div class="cursor-pointer" onClick={toggle} data-testid="secret-value" data-revealed={shown() ? "true" : "false"}>
            <Show when={decoded()} fallback={<span class="select-none text-xs tracking-widest text-muted" title="Click to reveal">••••••••••••</span>}>
              {(d) => <pre class="whitespace-pre-wrap break-all text-xs">{"text" in d() ? (d() as { text: string }).text : ""}</pre>}
            </Show>
          </div>
        </Match>
      </Switch>
    </div>
  );
}
