import { onCleanup } from "solid-js";
import type { PreferencesContent } from "../preferences/content";
import { usePreference } from "../preferences/PreferencesProvider";
import { PRODUCT_NAME } from "../product";
import { inputClass, Row, Section, TabHeading } from "./controls";
import { createSavedText } from "./savedText";

const FIELD_MANAGER_MAX = 40;

// What the field keeps of a keystroke: no white space anywhere, at most 40 characters.
function fieldManagerInput(text: string): string {
  return text.replace(/\s/g, "").slice(0, FIELD_MANAGER_MAX);
}

export default function ExperimentalTab() {
  const [experimental, setExperimental] = usePreference("experimental");
  const { text, setText, saving } = createSavedText(() => experimental().fieldManager);
  const save = () => {
    const next = text().trim();
    if (next === experimental().fieldManager) return;
    saving(next);
    void setExperimental((old: PreferencesContent["experimental"]) => ({ ...old, fieldManager: next }));
  };
  onCleanup(save);
  return (
    <div>
      <TabHeading title="Experimental">These features are experimental and may change or be removed in future versions.</TabHeading>
      <Section title="Kubernetes">
        <Row
          label="Field Manager"
          for="settings-field-manager"
          description={
            <>
              Name used to record changes made from {PRODUCT_NAME} on Kubernetes objects. Defaults to{" "}
              <strong class="font-semibold text-strong">tessaryn</strong>.
            </>
          }
        >
          <input
            id="settings-field-manager"
            class={inputClass}
            placeholder="tessaryn"
            maxLength={FIELD_MANAGER_MAX}
            spellcheck={false}
            value={text()}
            onInput={(e) => {
              const kept = fieldManagerInput(e.currentTarget.value);
              e.currentTarget.value = kept;
              setText(kept);
            }}
            onBlur={save}
          />
        </Row>
      </Section>
    </div>
  );
}
