import { createSignal } from "solid-js";
import { messageAndStack } from "../command/errors";
import { notify } from "../command/notify";
import { getPreferences, getPreferencesFileInfo, updatePreferences, type PreferencesFileInfo } from "../command";
import { listen, type UnlistenFn } from "../ipc";
import { uiDefaults, type PreferencesContent } from "./content";

export const PREFERENCES_EVENT = "tessaryn:preferences";

type Patch = Partial<PreferencesContent>;
// A patch, or a function that makes one from the record as it is just before the write.
type PatchOf = Patch | ((current: PreferencesContent) => Patch);

export const NOT_SAVED_TITLE = "Preferences not saved";

interface State {
  // The first read has answered, either way.
  loaded: boolean;
  // Absent while the last read failed.
  content?: PreferencesContent;
}

// The preferences of one window. Every change is merged into a record read
// just before it is written, and the window's changes are written one at a
// time, so a quick second change never writes back a record that lacks the
// first one, whichever window made it.
export function createPreferences() {
  const defaults = uiDefaults();
  const [state, setState] = createSignal<State>({ loaded: false });
  // Completed writes; a read that began before one is older than the window's copy.
  let writes = 0;
  let queue: Promise<void> = Promise.resolve();

  async function load(): Promise<void> {
    const before = writes;
    let next: State;
    try {
      next = { loaded: true, content: await getPreferences() };
    } catch {
      next = { loaded: true };
    }
    if (before === writes) setState(next);
  }

  async function write(patch: PatchOf): Promise<void> {
    let current: PreferencesContent;
    try {
      current = await getPreferences();
    } catch (e) {
      notify.error(NOT_SAVED_TITLE, `The preferences could not be read, so the change was not written: ${messageAndStack(e).message}`);
      return;
    }
    const content = { ...current, ...(typeof patch === "function" ? patch(current) : patch) };
    await updatePreferences({ content });
    writes++;
    setState({ loaded: true, content });
  }

  // A failed write rejects the caller's promise and leaves the queue running.
  function setPreferences(patch: PatchOf): Promise<void> {
    const run = queue.then(() => write(patch));
    queue = run.catch(() => {});
    return run;
  }

  function follow(): Promise<UnlistenFn> {
    void load();
    return listen(PREFERENCES_EVENT, () => void load());
  }

  return {
    preferences: (): PreferencesContent => state().content ?? defaults,
    loaded: () => state().loaded,
    setPreferences,
    follow,
  };
}

export type Preferences = ReturnType<typeof createPreferences>;

export const UNREADABLE_NOTICE_ID = "preferences-unreadable";

const unreadableText = (u: { reason: string; kept: string }) =>
  `Preferences could not be read: ${u.reason}. Defaults are in use; your file was kept as ${u.kept}.`;

// Every window says so when the preferences file could not be read at start;
// the notice stays until the user closes it.
export async function noticeUnreadablePreferences(): Promise<void> {
  let info: PreferencesFileInfo;
  try {
    info = await getPreferencesFileInfo();
  } catch {
    return;
  }
  if (!info?.unreadable) return;
  notify.warning("Preferences", unreadableText(info.unreadable), { id: UNREADABLE_NOTICE_ID, duration: Infinity });
}
