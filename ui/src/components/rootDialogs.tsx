import { createEffect, createSignal, For, lazy, Show, type Component } from "solid-js";

// The dialogs a window shows at its root. None of them loads with the start
// screen: a dialog opened from views loads with those views and mounts itself
// here (`mountAtRoot`); one that anything may open loads the first time it is
// asked for (`lazyHost`), and stays mounted after.
const [mounted, setMounted] = createSignal<readonly Component[]>([]);

export function mountAtRoot(host: Component): void {
  setMounted((hosts) => (hosts.includes(host) ? hosts : [...hosts, host]));
}

export function lazyHost(wanted: () => unknown, load: () => Promise<Component>): Component {
  const Host = lazy(async () => ({ default: await load() }));
  return () => {
    const [asked, setAsked] = createSignal(false);
    createEffect(() => {
      if (wanted()) setAsked(true);
    });
    return (
      <Show when={asked()}>
        <Host />
      </Show>
    );
  };
}

export function RootDialogs() {
  return <For each={mounted()}>{(Host) => <Host />}</For>;
}
