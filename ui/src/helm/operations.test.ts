import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createNotifier, HELM_NOT_FOUND } from "../command";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { runRollback, runUpgrade, uninstallInBackground } from "./operations";

let fake: FakeTransport;
beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
});
afterEach(() => setTransport(undefined));

const release = { context: "c1", namespace: "apps", name: "web" };
const shown = (n: ReturnType<typeof createNotifier>) => n.items().map((i) => ({ id: i.id, kind: i.kind, title: i.title, description: i.description, link: i.link?.label, duration: i.duration }));
const notFound = { code: HELM_NOT_FOUND, message: "Could not find 'helm' binary on your system PATH.", log: false };

describe("background upgrade", () => {
  it.each([
    ["completed", () => "completed", { kind: "success", title: "Upgraded web", description: "Release is now on chart version 1.3.0.", duration: 5000 }],
    ["cancelled", () => "cancelled", { kind: "warning", title: "Upgrade of web cancelled", description: "Helm marked the release as failed. Run a new upgrade or a rollback to recover." }],
    ["refused", () => { throw { code: 0, message: "Error: UPGRADE FAILED: timed out", log: false }; }, { kind: "error", title: "Failed to upgrade web", description: "Error: UPGRADE FAILED: timed out" }],
    ["without helm", () => { throw notFound; }, { kind: "error", title: "Failed to upgrade web", description: notFound.message, link: "How to install helm" }],
  ])("%s: the outcome takes the progress notice's place", async (_, answer, outcome) => {
    fake.answers.upgrade_helm_release = answer;
    const n = createNotifier();
    const running = runUpgrade({ release, currentVersion: "1.2.0", repoChart: "repo-a/nginx", chartVersion: "1.3.0", values: "a: 1", force: true }, n);
    const [progress] = n.items();
    expect(progress).toMatchObject({ kind: "custom", dismissible: false, duration: Infinity });
    await running;
    const [args] = fake.called("upgrade_helm_release");
    expect(args).toEqual({ id: args.id, context: "c1", namespace: "apps", name: "web", repoChart: "repo-a/nginx", chartVersion: "1.3.0", values: "a: 1", force: true });
    expect(progress.id).toBe(`helm-upgrade-${args.id}`);
    expect(shown(n)).toEqual([{ id: progress.id, duration: Infinity, link: undefined, ...outcome }]);
  });
});

describe("background rollback", () => {
  it.each([
    ["done", () => "Rollback was a success!", { kind: "success", title: "Rolled back web", description: "Release is now on revision 2.", duration: 5000 }],
    ["refused", () => { throw { code: 0, message: "helm error: release: not found (code 1)", log: false }; }, { kind: "error", title: "Failed to roll back web", description: "helm error: release: not found (code 1)" }],
  ])("%s", async (_, answer, outcome) => {
    fake.answers.rollback_helm_release = answer;
    const n = createNotifier();
    await runRollback(release, 3, 2, n);
    expect(fake.called("rollback_helm_release")).toEqual([{ ...release, revision: 2 }]);
    expect(shown(n)).toEqual([{ id: expect.stringMatching(/^helm-rollback-[A-Za-z0-9]{12}$/), duration: Infinity, link: undefined, ...outcome }]);
  });
});

describe("several uninstalls", () => {
  it("sends all at once and adds a notice per refusal", async () => {
    const answers: Record<string, (v: unknown) => void> = {};
    const refusals: Record<string, (e: unknown) => void> = {};
    fake.answers.uninstall_helm_release = ({ name }) =>
      new Promise((resolve, reject) => {
        answers[name as string] = resolve;
        refusals[name as string] = reject;
      });
    const n = createNotifier();
    uninstallInBackground([release, { ...release, name: "api" }], n);
    expect(fake.called("uninstall_helm_release").map((a) => a.name)).toEqual(["web", "api"]);
    expect(shown(n).map((s) => [s.title, s.description])).toEqual([["Success!", "Releases will be uninstalled in the background."]]);
    refusals.api({ code: 0, message: "helm error: not found (code 1)", log: false });
    answers.web("release \"web\" uninstalled");
    await new Promise((r) => setTimeout(r, 0));
    expect(shown(n).map((s) => [s.title, s.description])).toEqual([
      ["Success!", "Releases will be uninstalled in the background."],
      ["Failed to uninstall api", "helm error: not found (code 1)"],
    ]);
  });
});
