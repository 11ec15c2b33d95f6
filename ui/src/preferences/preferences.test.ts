import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notify } from "../command/notify";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { fontChoiceOf, familyOfChoice, previewFontStack, SYSTEM_STACK } from "../settings/fontFamily";
import { maskPasswords } from "../settings/maskPasswords";
import { readInitialView, readSnoozeDays, readStartupBehaviour, uiDefaults, type PreferencesContent } from "./content";
import { createPreferences, noticeUnreadablePreferences, NOT_SAVED_TITLE, PREFERENCES_EVENT, UNREADABLE_NOTICE_ID } from "./store";

let fake: FakeTransport;
beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
});
afterEach(() => setTransport(undefined));

const flush = () => new Promise((r) => setTimeout(r, 0));

// The native side's file: get_preferences reads it, update_preferences replaces it.
function nativeFile(initial: PreferencesContent) {
  const file = { content: initial };
  fake.answers.get_preferences = () => structuredClone(file.content);
  fake.answers.update_preferences = ({ content }) => {
    file.content = content as PreferencesContent;
    return true;
  };
  return file;
}

describe("loading", () => {
  it("uses the UI's defaults while the load fails, with the in-app terminal", async () => {
    fake.answers.get_preferences = () => {
      throw "no bridge";
    };
    const p = createPreferences();
    await p.follow();
    await flush();
    expect(p.loaded()).toBe(true);
    expect(p.preferences().terminal.program).toBe("InApp");
    expect(p.preferences()).toEqual(uiDefaults());
  });

  it("follows a change any window announces", async () => {
    const file = nativeFile({ ...uiDefaults(), theme: "dark" });
    const p = createPreferences();
    await p.follow();
    await flush();
    expect(p.preferences().theme).toBe("dark");
    file.content = { ...file.content, theme: "light" };
    fake.emit(PREFERENCES_EVENT, "main-other", null);
    await flush();
    expect(p.preferences().theme).toBe("light");
  });

  it.each([
    [{}, "WorkloadOverview", "PreviousContext", 3],
    [{ initialView: "Pods", startupBehaviour: "ContextSelector", update: { snoozeDuration: 0 } }, "Pods", "ContextSelector", 3],
    [{ update: { snoozeDuration: 7 } }, "WorkloadOverview", "PreviousContext", 7],
  ] as const)("reads %j as %s, %s, %i days", (fields, view, startup, days) => {
    const p = fields as Partial<PreferencesContent>;
    expect([readInitialView(p), readStartupBehaviour(p), readSnoozeDays(p)]).toEqual([view, startup, days]);
  });
});

describe("writing", () => {
  it("writes one change at a time, each merged into a fresh read, so a quick second change keeps the first", async () => {
    const file = nativeFile(uiDefaults());
    const sent: PreferencesContent[] = [];
    let releaseFirst!: () => void;
    fake.answers.update_preferences = ({ content }) => {
      sent.push(content as PreferencesContent);
      const write = () => void (file.content = content as PreferencesContent);
      if (sent.length > 1) return write();
      // The first write is slow.
      return new Promise<boolean>((done) => (releaseFirst = () => (write(), done(true))));
    };
    const p = createPreferences();
    await p.follow();
    await flush();
    const first = p.setPreferences((old) => ({ logViewer: { ...old.logViewer, fontSize: 14 } }));
    const second = p.setPreferences({ theme: "light" });
    await flush();
    expect(sent).toHaveLength(1);
    releaseFirst();
    await Promise.all([first, second]);
    expect(sent.at(-1)).toMatchObject({ theme: "light", logViewer: { fontSize: 14, fontFamily: "JetBrains Mono" } });
    expect(p.preferences()).toEqual(sent.at(-1));
  });

  it("merges a function of the record read just before the write, not of the window's copy", async () => {
    const file = nativeFile({ ...uiDefaults(), logViewer: { fontSize: 12, fontFamily: "Iosevka" } });
    const p = createPreferences();
    await p.follow();
    await flush();
    // Another window changed the family; this window has not heard yet.
    file.content = { ...file.content, logViewer: { fontSize: 12, fontFamily: "Hack" } };
    await p.setPreferences((old) => ({ logViewer: { ...old.logViewer, fontSize: 16 } }));
    expect(file.content.logViewer).toEqual({ fontSize: 16, fontFamily: "Hack" });
  });

  it("writes nothing and says so when the read before the write fails; a failed write rejects and the next one still runs", async () => {
    const file = nativeFile(uiDefaults());
    const p = createPreferences();
    await p.follow();
    await flush();
    const get = fake.answers.get_preferences;
    fake.answers.get_preferences = () => {
      throw { code: 0, message: "the file is a directory", log: false };
    };
    await p.setPreferences({ theme: "dark" });
    expect(fake.called("update_preferences")).toEqual([]);
    expect(notify.items().at(-1)).toMatchObject({ kind: "error", title: NOT_SAVED_TITLE });
    expect(notify.items().at(-1)?.description).toContain("the file is a directory");

    fake.answers.get_preferences = get;
    const update = fake.answers.update_preferences;
    fake.answers.update_preferences = () => {
      throw { code: 0, message: "disk full", log: true };
    };
    await expect(p.setPreferences({ theme: "dark" })).rejects.toMatchObject({ message: "disk full" });
    fake.answers.update_preferences = update;
    await p.setPreferences({ theme: "light" });
    expect(file.content.theme).toBe("light");
  });
});

describe("log viewer font family", () => {
  it.each([
    ["JetBrains Mono", "jetbrains", "'JetBrains Mono', monospace"],
    ["monospace", "system", SYSTEM_STACK],
    ["", "custom", SYSTEM_STACK],
    ["Iosevka", "custom", "'Iosevka', monospace"],
    ["jetbrains mono", "custom", "'jetbrains mono', monospace"],
  ] as const)("%j shows as %s and previews in %s", (family, choice, stack) => {
    expect(fontChoiceOf(family)).toBe(choice);
    expect(previewFontStack(family)).toBe(stack);
  });

  it.each([
    ["jetbrains", "JetBrains Mono"],
    ["system", "monospace"],
    ["custom", ""],
  ] as const)("choosing %s saves %j", (choice, family) => {
    expect(familyOfChoice(choice)).toBe(family);
  });
});

describe("addresses in the preferences file", () => {
  it.each([
    ['"proxy": {"Manual": "http://u:secret@proxy:8080"}', '"proxy": {"Manual": "http://u:********@proxy:8080"}'],
    ["socks5://me:p:a\\\"ss@h:1080 and https://x:y@z/a@b", "socks5://me:********@h:1080 and https://x:********@z/a@b"],
    ["http://user@host:8080 http://host:8080/a@b", "http://user@host:8080 http://host:8080/a@b"],
  ])("%s", (text, shown) => {
    expect(maskPasswords(text)).toBe(shown);
  });
});

describe("a file that could not be read at start", () => {
  it("is told of in a notice that stays until it is closed", async () => {
    vi.useFakeTimers();
    try {
      fake.answers.get_preferences_file_info = () => ({
        path: "/home/u/.config/app/preferences.json",
        content: "{}",
        unreadable: { reason: "expected value at line 1 column 1", kept: "/home/u/.config/app/preferences.json.unreadable-20260101T000000Z" },
      });
      await noticeUnreadablePreferences();
      await vi.advanceTimersByTimeAsync(600_000);
      const shown = notify.items().filter((n) => n.id === UNREADABLE_NOTICE_ID && !n.leaving);
      expect(shown.map((n) => [n.kind, n.description])).toEqual([
        [
          "warning",
          "Preferences could not be read: expected value at line 1 column 1. Defaults are in use; your file was kept as /home/u/.config/app/preferences.json.unreadable-20260101T000000Z.",
        ],
      ]);
      notify.dismiss(UNREADABLE_NOTICE_ID);
      // A readable file says nothing.
      fake.answers.get_preferences_file_info = () => ({ path: "/p", content: "{}" });
      await vi.advanceTimersByTimeAsync(1000);
      await noticeUnreadablePreferences();
      expect(notify.items().filter((n) => n.id === UNREADABLE_NOTICE_ID)).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });
});
