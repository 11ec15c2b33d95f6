import { createSignal } from "solid-js";
import type { TabViewProps } from "../../tabs/views";
import { Field, FieldGrid } from "../../detail/FieldGrid";
import { KindPage } from "../../kindkit/KindPage";
import { DataEntries } from "../data/DataEntries";
import { SecretEntry } from "../data/SecretEntry";
import { RevealButtons } from "../data/RevealButtons";
import { dataEntries, decodeSecretValue, envLines } from "../data/entries";
import { text } from "../../kindkit/json";
import "./row";

// Every value that is text, decoded at the moment of copying.
function secretCopyText(data: unknown): string {
  return envLines(
    dataEntries(data).map((e) => {
      const d = decodeSecretValue(e.stored);
      return { key: e.key, value: "text" in d ? d.text : e.stored };
    }),
  );
}

export default function SecretView(props: TabViewProps) {
  const [revealed, setRevealed] = createSignal(false);
  const [keyHeld, setKeyHeld] = createSignal(false);
  return (
    <KindPage
      view={props}
      apiVersion="v1"
      kind="Secret"
      deletable
      overview={(object, ref) => (
        <>
          <FieldGrid>
            <Field name="Type">{text(object().type)}</Field>
          </FieldGrid>
          <DataEntries data={object().data} header={<RevealButtons revealed={revealed()} setRevealed={setRevealed} onKeyHeld={setKeyHeld} copyAll={() => secretCopyText(object().data)} />}>
            {(entry) => <SecretEntry objectRef={ref} entry={entry} revealAll={revealed() || keyHeld()} now={Date.now()} />}
          </DataEntries>
        </>
      )}
    />
  );
}
