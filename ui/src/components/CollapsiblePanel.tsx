import { IconChevronDown, IconChevronRight } from "@tabler/icons-solidjs";
import { Show, type JSX } from "solid-js";

interface CollapsiblePanelProps {
  title: JSX.Element;
  expanded: boolean;
  onToggle: (expanded: boolean) => void;
  // Drawn at the right of the header (counts, bars); clicks there do not toggle.
  headerEnd?: JSX.Element;
  // The body is only made while expanded.
  children: JSX.Element;
  testId?: string;
}

// A titled section whose body opens and closes from its header. The owner keeps
// the expanded state, so several panels can share one stored set.
export function CollapsiblePanel(props: CollapsiblePanelProps) {
  return (
    <section class="rounded border border-line" data-testid={props.testId ?? "collapsible-panel"} data-expanded={props.expanded ? "true" : "false"}>
      <div class="flex h-8 items-center gap-2 px-2 text-sm">
        <button
          type="button"
          class="flex min-w-0 flex-1 items-center gap-1 text-left font-medium"
          aria-expanded={props.expanded}
          onClick={() => props.onToggle(!props.expanded)}
        >
          {props.expanded ? <IconChevronDown size={14} /> : <IconChevronRight size={14} />}
          <span class="truncate">{props.title}</span>
        </button>
        <Show when={props.headerEnd}>
          <div class="flex shrink-0 items-center gap-2">{props.headerEnd}</div>
        </Show>
      </div>
      <Show when={props.expanded}>
        <div class="border-t border-line">{props.children}</div>
      </Show>
    </section>
  );
}
