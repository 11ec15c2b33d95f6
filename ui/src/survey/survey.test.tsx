import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createNotifier, type Notifier } from "../command/notify";
import { Notifications } from "../components/Notifications";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { localKeys } from "../state/keys";
import { ManualClock } from "../updates/manualClock";
import { countSession, readSurvey, SESSION_GAP_MS, SURVEY_DELAY_MS, SURVEY_ID, type SurveyRecord } from "./record";
import { startSurvey } from "./start";
import { PROMPT_ID, SurveyHost } from "./SurveyHost";

const HOUR = 3_600_000;
const KEY = localKeys.survey(SURVEY_ID);

class MemoryStorage {
  data = new Map<string, string>();
  getItem(key: string) {
    return this.data.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.data.set(key, value);
  }
}

let fake: FakeTransport;
let clock: ManualClock;
let storage: MemoryStorage;
let surveyOpen: boolean | (() => never);

const record = () => readSurvey(storage);
const put = (r: Partial<SurveyRecord>) =>
  storage.setItem(KEY, JSON.stringify({ completed: false, sessionCount: 0, lastCountedAt: null, ...r }));
const asked = () => fake.called("check_survey_init").length;
const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  fake = new FakeTransport();
  clock = new ManualClock();
  storage = new MemoryStorage();
  surveyOpen = true;
  fake.answers.check_survey_init = () => (typeof surveyOpen === "function" ? surveyOpen() : surveyOpen);
  fake.answers.submit_survey_response = () => true;
  setTransport(fake);
});
afterEach(() => setTransport(undefined));

describe("the survey record", () => {
  it.each([
    ["never counted", null, 5, 6],
    ["11 hours ago", -11 * HOUR, 5, 5],
    ["just under 12 hours ago", -SESSION_GAP_MS + 1, 5, 5],
    ["12 hours ago", -SESSION_GAP_MS, 5, 6],
    ["13 hours ago", -13 * HOUR, 5, 6],
  ])("counts a start last counted %s", (_, ago, before, after) => {
    const now = clock.now();
    const last = ago === null ? null : new Date(now + ago).toISOString();
    const counted = countSession({ completed: false, sessionCount: before, lastCountedAt: last }, now);
    expect(counted.sessionCount).toBe(after);
    if (after > before) expect(counted.lastCountedAt).toBe(new Date(now).toISOString());
  });

  it.each([["not json {"], ["[1,2]"], ['"text"'], ['{"completed":"yes","sessionCount":"19","lastCountedAt":7}']])(
    "reads %s as the defaults",
    (text) => {
      storage.setItem(KEY, text);
      expect(record()).toEqual({ completed: false, sessionCount: 0, lastCountedAt: null });
    },
  );

  it("ignores a storage that throws", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    expect(() => startSurvey({ storage: broken, clock, onPrompt: () => {} })).not.toThrow();
  });
});

describe("the survey's start", () => {
  it("asks the service 3 minutes after the start that reaches 20 sessions", async () => {
    put({ sessionCount: 19 });
    const prompt = vi.fn();
    startSurvey({ storage, clock, onPrompt: prompt });
    expect(record().sessionCount).toBe(20);
    clock.advance(SURVEY_DELAY_MS - 1);
    expect(asked()).toBe(0);
    clock.advance(1);
    expect(fake.called("check_survey_init")).toEqual([{ surveyId: SURVEY_ID }]);
    await vi.waitFor(() => expect(prompt).toHaveBeenCalledOnce());
  });

  it("does nothing below 20 sessions, once completed, or when the window closes first", () => {
    put({ sessionCount: 18 });
    startSurvey({ storage, clock, onPrompt: () => {} });
    put({ sessionCount: 30, completed: true });
    startSurvey({ storage, clock, onPrompt: () => {} });
    expect(record().sessionCount).toBe(30);
    put({ sessionCount: 25 });
    startSurvey({ storage, clock, onPrompt: () => {} })();
    clock.advance(SURVEY_DELAY_MS);
    expect(asked()).toBe(0);
  });

  it.each([
    ["closed", false],
    [
      "failing",
      () => {
        throw "offline";
      },
    ],
  ])("postpones to 13 sessions when the survey is %s", async (_, answer) => {
    surveyOpen = answer as typeof surveyOpen;
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    put({ sessionCount: 24, lastCountedAt: new Date(clock.now() - HOUR).toISOString() });
    const prompt = vi.fn();
    startSurvey({ storage, clock, onPrompt: prompt });
    clock.advance(SURVEY_DELAY_MS);
    await vi.waitFor(() => expect(record()).toEqual({ completed: false, sessionCount: 13, lastCountedAt: null }));
    error.mockRestore();
    expect(prompt).not.toHaveBeenCalled();
  });

  it("after a postponement asks again at the seventh start 12 hours apart", () => {
    put({ sessionCount: 13 });
    for (let start = 1; start <= 7; start++) {
      startSurvey({ storage, clock, onPrompt: () => {} });
      clock.advance(SURVEY_DELAY_MS);
      expect([start, asked()]).toEqual([start, start === 7 ? 1 : 0]);
      clock.advance(SESSION_GAP_MS);
    }
  });
});

describe("the survey prompt and dialog", () => {
  let notifier: Notifier;
  let host: HTMLElement;
  let dispose: () => void;

  beforeEach(async () => {
    notifier = createNotifier();
    put({ sessionCount: 19 });
    host = document.createElement("div");
    document.body.append(host);
    dispose = render(
      () => (
        <>
          <SurveyHost storage={storage} clock={clock} notifier={notifier} />
          <Notifications notifier={notifier} />
        </>
      ),
      host,
    );
    clock.advance(SURVEY_DELAY_MS);
    await vi.waitFor(() => expect(host.querySelector("[data-testid=survey-prompt]")).not.toBeNull());
  });
  afterEach(() => {
    dispose();
    host.remove();
  });

  const button = (text: string) => [...host.querySelectorAll("button")].find((b) => b.textContent === text)!;
  const dialog = () => host.querySelector("[role=dialog]");
  const prompts = () => notifier.items().filter((n) => n.id === PROMPT_ID && !n.leaving);

  it("is a prompt without a close button", () => {
    expect(prompts()).toHaveLength(1);
    expect(prompts()[0].dismissible).toBe(false);
    expect(host.textContent).toContain("Got 30 seconds?");
  });

  it("Submit sends the answers, completes the record and thanks", async () => {
    button("Let's go").click();
    await vi.waitFor(() => expect(dialog()?.textContent).toContain("What should we fix or build next?"));
    expect(prompts()).toHaveLength(0);
    // A click beside the dialog keeps it.
    (dialog() as HTMLElement).click();
    expect(dialog()).not.toBeNull();
    button("8").click();
    expect(button("8").getAttribute("aria-pressed")).toBe("true");
    const [change, gap] = [...dialog()!.querySelectorAll("textarea")];
    for (const [field, text] of [
      [change, "faster"],
      [gap, "helm diff"],
    ] as const) {
      field.value = text;
      field.dispatchEvent(new Event("input", { bubbles: true }));
    }
    button("Submit").click();
    expect(fake.called("submit_survey_response")).toEqual([
      { surveyId: SURVEY_ID, answers: { nps: 8, changeOneThing: "faster", kubectlGap: "helm diff" } },
    ]);
    expect(record().completed).toBe(true);
    expect(dialog()).toBeNull();
    expect(notifier.items().map((n) => [n.kind, n.title, n.description])).toContainEqual([
      "success",
      "Thank you!",
      "Your feedback helps us build a better Tessaryn.",
    ]);
  });

  it("Submit with nothing chosen sends nps null", () => {
    button("Let's go").click();
    button("Submit").click();
    expect(fake.called("submit_survey_response")[0].answers).toEqual({ nps: null, changeOneThing: "", kubectlGap: "" });
  });

  it.each([
    ["Later", { completed: false, sessionCount: 13, lastCountedAt: null }],
    ["Don't ask again", { completed: true, sessionCount: 0, lastCountedAt: null }],
  ])("%s dismisses the prompt and moves the record on", async (choice, after) => {
    button(choice).click();
    expect(record()).toEqual(after);
    await vi.waitFor(() => expect(prompts()).toHaveLength(0));
    expect(dialog()).toBeNull();
  });

  it("closing the dialog postpones", async () => {
    button("Let's go").click();
    (dialog()!.querySelector("[aria-label=Close]") as HTMLElement).click();
    expect(dialog()).toBeNull();
    expect(record()).toEqual({ completed: false, sessionCount: 13, lastCountedAt: null });
    await settle();
    expect(fake.called("submit_survey_response")).toEqual([]);
  });
});
