import { For, Index } from "solid-js";
import { STATUS_TEXT } from "../../components/statusColor";
import { certificateLines, type CertificateSummary } from "./certificate";

// One preformatted block per certificate of a chain, separated by rules.
export function CertificateBlocks(props: { certificates: CertificateSummary[]; now: number }) {
  return (
    <div class="flex flex-col divide-y divide-line" data-testid="certificates">
      <For each={props.certificates}>
        {(c) => (
          <pre class="py-1 text-xs" data-testid="certificate">
            <Index each={certificateLines(c, props.now)}>
              {(line) => (
                <div>
                  <For each={line()}>{(s) => <span class={s.color ? STATUS_TEXT[s.color] : undefined}>{s.text}</span>}</For>
                </div>
              )}
            </Index>
          </pre>
        )}
      </For>
    </div>
  );
}
