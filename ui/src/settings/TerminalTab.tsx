import { createEffect, createSignal, on, Show } from "solid-js";
import { WarningIcon } from "../components/icons";
import { isAppImage, isTerminalInstalled } from "../command";
import type { TerminalProgram, TerminalSettings } from "../preferences/content";
import { usePreference } from "../preferences/PreferencesProvider";
import { PRODUCT_NAME } from "../product";
import { Choice, inputClass, Row, Section, Select, TabHeading } from "./controls";
import { createSavedText } from "./savedText";
import { externalApp, programChoice, TERMINAL_APPS, terminalAppLabel } from "./terminals";

// Whether the chosen application is installed: undefined until known, and on failure.
function useInstalled(app: () => string | undefined) {
  const [installed, setInstalled] = createSignal<boolean>();
  createEffect(
    on(app, (name) => {
      setInstalled(undefined);
      if (!name) return;
      isTerminalInstalled({ terminal: name }).then(
        (yes) => {
          if (app() === name) setInstalled(yes);
        },
        () => {},
      );
    }),
  );
  return installed;
}

export default function TerminalTab() {
  const [terminal, setTerminal] = usePreference("terminal");
  const choice = () => programChoice(terminal().program);
  const app = () => externalApp(terminal().program);
  const installed = useInstalled(app);
  const [appImage, setAppImage] = createSignal(false);
  isAppImage().then((yes) => setAppImage(yes === true), () => {});

  const setProgram = (program: TerminalProgram) => setTerminal((old: TerminalSettings) => ({ ...old, program }));
  const appOptions = () => {
    const name = app();
    return name === undefined || TERMINAL_APPS.some((a) => a.value === name) ? TERMINAL_APPS : [...TERMINAL_APPS, { value: name, label: name }];
  };

  const { text: image, setText: setImage, saving } = createSavedText(() => terminal().linux.image);
  const saveImage = () => {
    const next = image().trim();
    setImage(next);
    if (next === terminal().linux.image) return;
    saving(next);
    void setTerminal((old) => ({ ...old, linux: { ...old.linux, image: next } }));
  };

  return (
    <div>
      <TabHeading title="Terminal" />
      <Section title="Terminal Application">
        <Choice name="terminal-program" label="In-App Terminal" checked={choice() === "InApp"} onSelect={() => void setProgram("InApp")}>
          Use the in-app terminal provided by {PRODUCT_NAME}. Coming Soon!
        </Choice>
        <Choice name="terminal-program" label="System Terminal" checked={choice() === "Automatic"} onSelect={() => void setProgram("Automatic")}>
          {PRODUCT_NAME} will try to detect the best external terminal for you.
        </Choice>
        <Choice
          name="terminal-program"
          label="Custom"
          checked={choice() === "Custom"}
          onSelect={() => void setProgram({ External: TERMINAL_APPS[0].value })}
          details={
            <div class="flex items-center gap-3">
              <Select
                label="Terminal application"
                value={app() ?? TERMINAL_APPS[0].value}
                options={appOptions()}
                onChange={(name) => void setProgram({ External: name.trim() })}
              />
              <Show when={installed() === false}>
                <span class="text-xs text-danger">{terminalAppLabel(app() ?? "")} not found on your system.</span>
              </Show>
            </div>
          }
        >
          Select your preferred terminal app.
        </Choice>
      </Section>
      <Show when={appImage() && choice() !== "InApp"}>
        <div class="mb-5 flex items-start gap-2 rounded-md border border-warn/40 bg-warn/10 px-3 py-2 text-xs text-warn" role="alert">
          <WarningIcon class="mt-0.5" />
          <span>The AppImage build may not work with external terminals. We recommend the In-App Terminal.</span>
        </div>
      </Show>
      <Section title="Debug">
        <Row
          label="Container Image"
          for="settings-debug-image"
          description={
            <>
              This image is used for <code class="font-mono">kubectl debug</code> commands to Pods and Nodes.
            </>
          }
        >
          <input
            id="settings-debug-image"
            class={inputClass}
            placeholder="busybox:latest"
            spellcheck={false}
            value={image()}
            onInput={(e) => setImage(e.currentTarget.value)}
            onBlur={saveImage}
          />
        </Row>
      </Section>
    </div>
  );
}
