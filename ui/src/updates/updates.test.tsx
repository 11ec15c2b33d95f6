import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createNotifier, type Notifier } from "../command/notify";
import { Notifications } from "../components/Notifications";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { uiDefaults, type PreferencesContent } from "../preferences/content";
import { PreferencesProvider } from "../preferences/PreferencesProvider";
import { openDiskCache, type DiskCache } from "../state/diskCache";
import { keys } from "../state/keys";
import { createMemoryStore } from "../state/store";
import { ManualClock } from "./manualClock";
import { UpdateProvider } from "./UpdateProvider";
import UpdateTab from "./UpdateTab";
import { CHECK_INTERVAL_MS, DOWNLOAD_PROGRESS_EVENT, type AvailableUpdate } from "./updater";
import { VersionButton } from "./VersionButton";

const HOUR = CHECK_INTERVAL_MS;
const DAY = 24 * HOUR;

let fake: FakeTransport;
let clock: ManualClock;
let cache: DiskCache;
let notifier: Notifier;
let prefs: PreferencesContent;
let feed: AvailableUpdate | null;
let host: HTMLElement;
let dispose: (() => void) | undefined;

const update = (version: string, behind = 2, notes: string | null = "Faster lists"): AvailableUpdate => ({
  version,
  date: "2026-01-15T10:00:00Z",
  versions_behind: behind,
  notes,
});

beforeEach(async () => {
  fake = new FakeTransport();
  clock = new ManualClock();
  notifier = createNotifier();
  prefs = { ...uiDefaults(), update: { snoozeDuration: 7 } };
  feed = update("1.22.0");
  fake.answers.get_preferences = () => structuredClone(prefs);
  fake.answers.update_preferences = ({ content }) => void (prefs = content as PreferencesContent);
  fake.answers["plugin:app|version"] = () => "1.21.6";
  fake.answers.check_for_updates = () => feed;
  setTransport(fake);
  cache = openDiskCache(async () => createMemoryStore());
  await cache.onReady;
  host = document.createElement("div");
  document.body.append(host);
});

afterEach(() => {
  dispose?.();
  dispose = undefined;
  host.remove();
  setTransport(undefined);
});

async function show(body: () => unknown = () => <VersionButton />) {
  dispose = render(
    () => (
      <PreferencesProvider>
        <UpdateProvider clock={clock} cache={cache} notifier={notifier}>
          {body() as never}
          <Notifications notifier={notifier} />
        </UpdateProvider>
      </PreferencesProvider>
    ),
    host,
  );
  await vi.waitFor(() => expect(fake.called("get_preferences").length).toBeGreaterThan(0));
}

const checks = () => fake.called("check_for_updates").length;
const notices = () => notifier.items().filter((n) => !n.leaving).map((n) => n.id);
const press = () => window.dispatchEvent(new MouseEvent("mousedown"));
const settle = () => new Promise((r) => setTimeout(r, 0));
const versionButton = () => host.querySelector<HTMLButtonElement>("[data-testid=version-button]");

describe("the update check", () => {
  it("checks at load, then only at the first press after each hour", async () => {
    await show();
    expect(checks()).toBe(1);
    press();
    clock.advance(HOUR - 1);
    press();
    expect(checks()).toBe(1);
    clock.advance(3 * HOUR); // idle: the hour arms the press, nothing checks by itself
    expect(checks()).toBe(1);
    press();
    press();
    expect(checks()).toBe(2);
    clock.advance(HOUR);
    press();
    expect(checks()).toBe(3);
  });

  it("stops with the window page", async () => {
    await show();
    dispose!();
    dispose = undefined;
    expect(clock.pending()).toBe(0);
  });

  it("shows a version's notice once per page, a newer version again, and nothing while snoozed", async () => {
    await show();
    await vi.waitFor(() => expect(notices()).toEqual(["update-available-1.22.0"]));
    notifier.dismiss("update-available-1.22.0");
    clock.advance(HOUR);
    press();
    await settle();
    expect(checks()).toBe(2);
    await vi.waitFor(() => expect(notices()).toEqual([]));

    feed = update("1.23.0");
    clock.advance(HOUR);
    press();
    await vi.waitFor(() => expect(notices()).toEqual(["update-available-1.23.0"]));

    notifier.dismiss("update-available-1.23.0");
    await cache.setItem(keys.updateSnoozeUntil, String(clock.now() + 2 * HOUR));
    feed = update("1.24.0");
    clock.advance(HOUR);
    press();
    await vi.waitFor(() => expect(versionButton()?.querySelector("[data-testid=update-dot]")).not.toBeNull());
    expect(notices()).toEqual([]);
    // The version button shows it all the same.
    versionButton()!.click();
    await vi.waitFor(() => expect(notices()).toEqual(["update-available-1.24.0"]));
  });

  it("a failed check leaves no newer version until the next one", async () => {
    await show(() => (
      <>
        <VersionButton />
        <UpdateTab />
      </>
    ));
    const dot = () => versionButton()?.querySelector("[data-testid=update-dot]");
    const latest = () => host.querySelector("[data-testid=latest-version]")?.textContent;
    await vi.waitFor(() => expect(dot()).not.toBeNull());
    expect(latest()).toBe("v1.22.0");
    fake.answers.check_for_updates = () => {
      throw { code: 0, message: "Failed to get update: down", log: true };
    };
    clock.advance(HOUR);
    press();
    await settle();
    expect(checks()).toBe(2);
    expect(dot()).toBeNull();
    expect(latest()).toBe("You're up to date");
    expect(versionButton()?.textContent).toBe("v1.21.6");
  });

  it("hides the version button when the running version cannot be read", async () => {
    fake.answers["plugin:app|version"] = () => {
      throw "no version";
    };
    await show();
    await vi.waitFor(() => expect(checks()).toBe(1));
    await settle();
    expect(versionButton()).toBeNull();
  });
});

describe("the update notice", () => {
  it("holds the version, how far behind, the notes as text, and snoozes for the chosen days", async () => {
    feed = update("1.22.0", 2, "<b>bold</b> claims");
    await show();
    const notice = await vi.waitFor(() => host.querySelector<HTMLElement>("[data-testid=update-notice]")!);
    expect(notice.textContent).toContain("Tessaryn v1.22.0");
    expect(notice.textContent).toContain("2 versions behind");
    const notes = notice.querySelector("[data-testid=update-notes]")!;
    expect(notes.textContent).toBe("<b>bold</b> claims");
    expect(notes.querySelector("b")).toBeNull();
    const snooze = [...notice.querySelectorAll("button")].find((b) => b.textContent === "Snooze")!;
    await vi.waitFor(() => expect(snooze.title).toBe("Snooze for 7 days"));
    snooze.click();
    expect(cache.getItem(keys.updateSnoozeUntil)).toBe(String(clock.now() + 7 * DAY));
    await vi.waitFor(() => expect(notices()).toEqual([]));
  });

  it("says nothing about versions behind for one, and leaves out absent notes", async () => {
    feed = update("1.21.7", 1, null);
    await show();
    const notice = await vi.waitFor(() => host.querySelector<HTMLElement>("[data-testid=update-notice]")!);
    expect(notice.textContent).not.toContain("behind");
    expect(notice.querySelector("[data-testid=update-notes]")).toBeNull();
  });

  it("shows the download's percentage from progress events, and Update Now again when it ends", async () => {
    let finish!: () => void;
    fake.answers.start_update = () => new Promise<null>((r) => (finish = () => r(null)));
    await show();
    const notice = await vi.waitFor(() => host.querySelector<HTMLElement>("[data-testid=update-notice]")!);
    const button = () => [...notice.querySelectorAll("button")][0];
    expect(button().textContent).toBe("Update Now");
    button().click();
    expect(button().textContent).toBe("0%");
    expect(button().disabled).toBe(true);
    fake.emit(DOWNLOAD_PROGRESS_EVENT, "all", 41.6);
    expect(button().textContent).toBe("42%");
    fake.emit(DOWNLOAD_PROGRESS_EVENT, "main-other", 90);
    expect(button().textContent).toBe("42%");
    finish();
    await vi.waitFor(() => expect(button().textContent).toBe("Update Now"));
    expect(fake.called("start_update")).toEqual([{}]);
  });

  it("shows progress of a download another window started", async () => {
    await show();
    const notice = await vi.waitFor(() => host.querySelector<HTMLElement>("[data-testid=update-notice]")!);
    fake.emit(DOWNLOAD_PROGRESS_EVENT, "all", 80);
    expect(notice.querySelector("button")!.textContent).toBe("80%");
  });
});

describe("the Update tab", () => {
  it("shows both versions and saves the snooze duration at once", async () => {
    await show(() => <UpdateTab />);
    await vi.waitFor(() => expect(host.querySelector("[data-testid=latest-version]")?.textContent).toBe("v1.22.0"));
    expect(host.textContent).toContain("2 versions behind");
    expect(host.textContent).toContain("v1.21.6");
    const select = host.querySelector<HTMLSelectElement>("#settings-snooze-duration")!;
    expect(select.value).toBe("7");
    select.value = "14";
    select.dispatchEvent(new Event("change"));
    await vi.waitFor(() => expect(prefs.update.snoozeDuration).toBe(14));
    expect(prefs.logViewer).toEqual(uiDefaults().logViewer);
  });
});
