import type { ProxySetting } from "../preferences/content";
import { usePreference } from "../preferences/PreferencesProvider";
import { PRODUCT_NAME } from "../product";
import { Choice, inputClass, Section, TabHeading } from "./controls";
import { createSavedText } from "./savedText";

const manualAddress = (p: ProxySetting) => (typeof p === "object" ? p.Manual : undefined);

export default function ProxyTab() {
  const [proxy, setProxy] = usePreference("proxy");
  const kind = () => (typeof proxy() === "object" ? "Manual" : proxy());
  // The field keeps what was typed; the saved address is its trimmed text.
  const { text: address, setText: setAddress, saving } = createSavedText(() => manualAddress(proxy()));
  const saveManual = (value: string) => {
    saving(value);
    void setProxy({ Manual: value });
  };
  return (
    <div>
      <TabHeading title="Proxy">
        This proxy carries {PRODUCT_NAME}'s own connections to the {PRODUCT_NAME} web service: error reports, surveys, feedback
        and updates.
      </TabHeading>
      <p class="-mt-2 mb-4 text-xs text-muted">
        To setup a proxy for your Kubernetes cluster, use the <strong class="font-semibold text-strong">proxy-url</strong> in your
        kubeconfig file.
      </p>
      <Section title="Connection">
        <Choice name="proxy" label="System" checked={kind() === "System"} onSelect={() => void setProxy("System")}>
          {PRODUCT_NAME} will use your system's proxy settings. In some cases, it may not be able to detect the correct settings.
        </Choice>
        <Choice
          name="proxy"
          label="Manual"
          checked={kind() === "Manual"}
          onSelect={() => {
            setAddress("");
            saveManual("");
          }}
          details={
            <input
              aria-label="Proxy address"
              class={inputClass}
              placeholder="http://proxy.example.com:8080"
              spellcheck={false}
              value={address()}
              onInput={(e) => setAddress(e.currentTarget.value)}
              onChange={(e) => saveManual(e.currentTarget.value.trim())}
            />
          }
        >
          Specify a custom proxy server.
        </Choice>
        <Choice name="proxy" label="Disabled" checked={kind() === "Disabled"} onSelect={() => void setProxy("Disabled")}>
          No proxy will be used.
        </Choice>
      </Section>
    </div>
  );
}
