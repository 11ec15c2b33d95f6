import { createSignal, Show } from "solid-js";
import { ExternalLink } from "../components/ExternalLink";
import { getPreferencesFileInfo, resolveDirectory } from "../command";
import { PRODUCT_LINKS, PRODUCT_NAME } from "../product";
import { clearDiskCache } from "../state/clearCache";
import { Note, Section, TabHeading } from "./controls";
import { maskPasswords } from "./maskPasswords";

const fileUrl = (path: string) => `file://${encodeURI(path)}`;

// A lookup whose failure leaves nothing to show.
function quietly<T>(call: Promise<T>) {
  const [value, setValue] = createSignal<T>();
  call.then((v) => setValue(() => v), () => {});
  return value;
}

export default function HelpTab() {
  const logDir = quietly(resolveDirectory({ directory: "appLog" }));
  const file = quietly(getPreferencesFileInfo());
  return (
    <div>
      <TabHeading title="Help" />
      <Section title="Support">
        <Note>
          <p>If you need help with {PRODUCT_NAME}, please reach out to us.</p>
          <p class="mt-1 text-xs text-muted">
            You can find us on <ExternalLink href={PRODUCT_LINKS.community}>Discord</ExternalLink>, or file an issue on{" "}
            <ExternalLink href={PRODUCT_LINKS.issues}>GitHub</ExternalLink>.
          </p>
        </Note>
      </Section>
      <Show when={logDir()}>
        {(dir) => (
          <Section title="Logs">
            <Note>
              <p>You can also find the logs which may have useful information.</p>
              <p class="mt-1 text-xs text-muted">
                Logs are available at{" "}
                <ExternalLink href={fileUrl(dir())} class="font-mono break-all text-accent underline">
                  {dir()}
                </ExternalLink>
              </p>
            </Note>
          </Section>
        )}
      </Show>
      <Show when={file()}>
        {(info) => (
          <Section title="Preferences">
            <Note>
              <p class="text-xs text-muted">
                Your preferences is stored at{" "}
                <ExternalLink href={fileUrl(info().path)} class="font-mono break-all text-accent underline">
                  {info().path}
                </ExternalLink>
              </p>
              <pre
                data-testid="preferences-file-content"
                class="mt-2 max-h-48 overflow-auto rounded border border-line bg-base-200 p-2 font-mono text-xs text-strong select-text"
              >
                {maskPasswords(info().content)}
              </pre>
            </Note>
          </Section>
        )}
      </Show>
      <Section title="Cache">
        <div class="flex items-center justify-between gap-4 px-3 py-2.5">
          <div>
            <p class="text-sm">{PRODUCT_NAME} uses local storage to cache data.</p>
            <p class="text-xs text-muted">If you're having issues, clearing the cache might help.</p>
          </div>
          <button
            type="button"
            class="shrink-0 rounded border border-line bg-base-200 px-3 py-1 text-sm text-strong hover:border-accent"
            onClick={() => void clearDiskCache()}
          >
            Clear Cache
          </button>
        </div>
      </Section>
    </div>
  );
}
