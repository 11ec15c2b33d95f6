import { Suspense } from "solid-js";
import { CodeEditor } from "../editor";
import { toYamlBlock } from "../editor/yamlText";
import { yamlBlockHeight } from "./conditions";

// A value as read-only YAML in a bordered editor; with `autoHeight` sized to
// its text, at most `maxHeight` rem.
export function YamlBlock(props: { title?: string; value: unknown; autoHeight?: boolean; maxHeight?: number; testId?: string }) {
  const text = () => (props.value === undefined || props.value === null ? "" : toYamlBlock(props.value));
  const height = () => {
    const h = yamlBlockHeight(text());
    return props.maxHeight ? Math.min(h, props.maxHeight) : h;
  };
  return (
    <section class="flex min-w-0 flex-col gap-1" data-testid={props.testId ?? "yaml-block"} data-title={props.title}>
      {props.title && <h3 class="text-sm font-semibold text-strong">{props.title}</h3>}
      <div class="overflow-hidden rounded border border-line" style={{ height: props.autoHeight ? `${height()}rem` : "20rem" }}>
        <Suspense>
          <CodeEditor value={text()} readOnly scrollable={!props.autoHeight || height() === props.maxHeight} />
        </Suspense>
      </div>
    </section>
  );
}
