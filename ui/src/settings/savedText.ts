import { createEffect, createSignal, on, type Accessor } from "solid-js";

// The text of a field over a saved preference. The field keeps what is typed.
// Its own save comes back once written, maybe after the user has typed again:
// that leaves the field as it is, while a value saved elsewhere (another
// window) replaces what it shows. `saving` names the value a save is about to
// write.
export function createSavedText(saved: Accessor<string | undefined>) {
  const [text, setText] = createSignal(saved() ?? "");
  let own: string | undefined;
  createEffect(
    on(saved, (value) => value !== undefined && value !== own && setText(value), { defer: true }),
  );
  const saving = (value: string) => {
    own = value;
  };
  return { text, setText, saving };
}
