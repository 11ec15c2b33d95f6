// The update notice, its download in two windows, the survey and the feedback
// form, against the fake web service.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readdir, readFile, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { calls, invoke, launchBrowser, recordCalls, startApp, startFakeService, until } from "./harness.mjs";

const SCREENSHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const LIMIT = 10_000;
const DAY = 24 * 3_600_000;
const NOTES = "<b>Faster</b> lists\nand a <script>x</script> tag";
const SURVEY_KEY = "tessaryn.survey.survey-2026-01";
const BUILD = Buffer.alloc(1000, "n");

let service, app, browser, dir, target;

const journal = async (path) => (await service.journal()).filter((r) => r.target === path);

before(async () => {
  dir = await mkdtemp(join(tmpdir(), "tessaryn-updates-"));
  service = await startFakeService();
  await service.script("/api/versions", { body: [{ version: "v1.22.0" }, { version: "1.21.7" }, { version: "1.21.6" }] });
  // 400, 400 and 200 bytes with pauses between, so that both windows see the percentages.
  const key = await service.release({ notes: NOTES, bytes: BUILD, artefact: { pieces: [400, 400], delayMs: 1000 } });
  await mkdir(join(dir, "install"));
  target = join(dir, "install", "tessaryn");
  await writeFile(target, "the running build", { mode: 0o755 });
  app = await startApp({
    preferences: { theme: "dark", update: { snoozeDuration: 7 } },
    env: { ...service.env, ...key, TESSARYN_UPDATE_TARGET: target },
  });
  browser = await launchBrowser();
  await recordCalls(browser);
  await mkdir(SCREENSHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await app?.stop();
  await service?.stop();
  if (dir) await rm(dir, { recursive: true, force: true });
});

const notice = (page) => page.getByTestId("update-notice");
const noticeButton = (page) => notice(page).getByRole("button").first();

async function openPicker() {
  const page = await browser.open(app.address);
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.getByRole("heading", { name: "Tessaryn" }).waitFor();
  return page;
}

async function setTheme(page, theme) {
  const content = await invoke(page, "get_preferences");
  await invoke(page, "update_preferences", { content: { ...content, theme } });
  await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme, { timeout: LIMIT });
}

// One screenshot per theme; the page is left in the dark one.
async function shoot(page, name) {
  for (const theme of ["dark", "light"]) {
    await setTheme(page, theme);
    await page.screenshot({ path: join(SCREENSHOTS, `${name}-${theme}.png`) });
  }
  await setTheme(page, "dark");
}

// The disk cache's entry once the store holds one, read through the store facility.
async function storedItem(page, key) {
  const rid = await invoke(page, "plugin:store|load", { path: "./cache.json" });
  let stored = null;
  for (let tries = 0; stored == null && tries < 500; tries++) [stored] = await invoke(page, "plugin:store|get", { rid, key });
  return stored;
}

test("the notice: version, versions behind and the notes as text; Update Now shows the percentage in two windows and installs after No", async () => {
  const first = await openPicker();
  const second = await openPicker();
  for (const page of [first, second]) {
    await notice(page).waitFor();
    assert.match(await notice(page).textContent(), /^Tessaryn v1\.22\.02 versions behind/);
    assert.equal(await notice(page).getByTestId("update-notes").textContent(), NOTES);
    assert.equal(await notice(page).locator("b, script").count(), 0);
  }
  await shoot(first, "update-notice");
  await first.getByRole("button", { name: "Settings" }).click();
  await first.getByRole("tab", { name: "Update" }).getByTestId("update-tab-dot").waitFor();
  await first.getByRole("tab", { name: "Update" }).click();
  await first.getByTestId("latest-version").filter({ hasText: "v1.22.0" }).waitFor();
  await shoot(first, "settings-update");
  await first.keyboard.press("Escape");

  await app.queueMessage("No");
  await noticeButton(first).click();
  const percentage = (page) =>
    page.waitForFunction(
      () => /^(40|80)%$/.test(document.querySelector("[data-testid=update-notice] button")?.textContent ?? ""),
      null,
      { timeout: LIMIT, polling: 50 },
    );
  await Promise.all([percentage(first), percentage(second)]);
  await noticeButton(first).filter({ hasText: "Update Now" }).waitFor({ timeout: LIMIT });
  const [call] = await calls(first, "start_update");
  assert.equal(call.answer?.kind, "resolve");
  assert.equal((await journal("/artefacts/tessaryn")).length, 1);
  assert.deepEqual(await readdir(dirname(target)), ["tessaryn"]);
  assert.deepEqual(await readFile(target), BUILD);
  assert.equal((await stat(target)).mode & 0o777, 0o755);
  await first.close();
  await second.close();
});

test("Snooze holds the notice back for 7 days across a reload; the version button still shows it", async () => {
  const page = await openPicker();
  const snooze = notice(page).getByRole("button", { name: "Snooze" });
  assert.equal(await snooze.getAttribute("title"), "Snooze for 7 days");
  const before = Date.now();
  await snooze.click();
  await notice(page).waitFor({ state: "detached" });
  const snoozed = Number(await storedItem(page, "tessaryn.update.snoozeUntil"));
  assert.ok(snoozed >= before + 7 * DAY && snoozed <= Date.now() + 7 * DAY, `snoozed until ${snoozed}`);

  await page.reload();
  // The dot comes with the check's answer: the notice would have come with it.
  await page.getByTestId("update-dot").waitFor();
  assert.equal((await calls(page, "check_for_updates")).filter((c) => c.answer).length, 1);
  assert.equal(await notice(page).count(), 0);
  await page.getByTestId("version-button").click();
  await notice(page).waitFor();
  await page.close();
});

test("a window checks again at the first press after an hour", async () => {
  const page = await browser.context.newPage();
  await page.clock.install();
  await page.goto(app.address);
  await page.getByRole("heading", { name: "Tessaryn" }).waitFor();
  const checks = async () => (await calls(page, "check_for_updates")).length;
  assert.equal(await checks(), 1);
  await page.clock.runFor(3_600_000);
  assert.equal(await checks(), 1, "an idle window does not check");
  await page.mouse.click(5, 300);
  await page.waitForFunction(() => [...window.__wire.calls.values()].filter((c) => c.cmd === "check_for_updates").length === 2);
  await page.close();
});

test("the survey: 19 counted sessions reach 20, the prompt comes 3 minutes in, and Submit posts the answers", async () => {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.clock.install();
  await page.goto(app.address);
  await page.evaluate(
    (key) => localStorage.setItem(key, JSON.stringify({ completed: false, sessionCount: 19, lastCountedAt: null })),
    SURVEY_KEY,
  );
  await page.reload();
  await page.getByRole("heading", { name: "Tessaryn" }).waitFor();
  const record = () => page.evaluate((key) => JSON.parse(localStorage.getItem(key)), SURVEY_KEY);
  assert.equal((await record()).sessionCount, 20);
  await page.clock.runFor(170_000);
  assert.equal((await journal("/api/v1/survey/init")).length, 0);
  await page.clock.runFor(10_000);
  const prompt = page.getByTestId("survey-prompt");
  await prompt.waitFor();
  assert.match(await prompt.textContent(), /^Got 30 seconds\?3 questions to help us build a better Tessaryn for you\./);
  await prompt.getByRole("button", { name: "Let's go" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("heading", { name: "What should we fix or build next?" }).waitFor();
  await dialog.getByRole("button", { name: "9", exact: true }).click();
  const [change, gap] = [dialog.locator("textarea").nth(0), dialog.locator("textarea").nth(1)];
  await change.fill("Sort by age");
  await gap.fill("helm diff");
  await shoot(page, "survey-dialog");
  await dialog.getByRole("button", { name: "Submit" }).click();
  // The thanks show at once; the answers are posted beside them.
  await page.getByRole("status").filter({ hasText: "Thank you!" }).waitFor();
  const [posted] = await until("the answers posted", async () => {
    const found = await journal("/api/v1/survey/response");
    return found.length > 0 && found;
  });
  assert.deepEqual(JSON.parse(posted.body), {
    answers: { changeOneThing: "Sort by age", kubectlGap: "helm diff", nps: 9 },
    surveyId: "survey-2026-01",
  });
  assert.equal((await record()).completed, true);
  await page.close();
});

test("Feedback sends the message with Email none; a 500 says it failed", async () => {
  const page = await openPicker();
  await page.getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: "Feedback" }).click();
  const send = page.getByRole("button", { name: "Send" });
  assert.equal(await send.isDisabled(), true);
  await page.getByLabel("Message").fill("Lists could sort by age");
  await send.click();
  await page.getByRole("status").filter({ hasText: "Thank you for your feedback!" }).waitFor();
  const [sent] = await journal("/api/v1/email/send");
  assert.deepEqual(JSON.parse(sent.body), { body: "Message: Lists could sort by age\nEmail: none", subject: "Tessaryn Feedback" });
  assert.equal(await page.getByLabel("Message").inputValue(), "");

  await service.script("/api/v1/email/send", { status: 500, body: { message: "down" } });
  await page.getByLabel("Message").fill("again");
  await send.click();
  await page.getByRole("status").filter({ hasText: "Failed to send feedback" }).waitFor();
  assert.equal(await page.getByLabel("Message").inputValue(), "again");
  await page.close();
});
