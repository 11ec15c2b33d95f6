import { expect, it } from "vitest";
import { nextRethrown } from "../command/rethrown";
import { onSignedIn } from "./signedIn";
import { FakeWatchers, settle } from "./testSupport";

it("fans one window listener out to every subscriber and drops it after the last one", async () => {
  const fake = new FakeWatchers();
  const seen: string[] = [];
  const stops = ["a", "b", "c"].map((who) =>
    onSignedIn((names) => {
      if (who === "b") throw new Error("b fails");
      seen.push(`${who}:${names.join(",")}`);
    }),
  );
  expect(fake.transport.listeners.size).toBe(1);
  const rethrown = nextRethrown();
  fake.emit("tessaryn:signed-in", ["east"]);
  // A failing subscriber does not keep the others from hearing it.
  expect(seen).toEqual(["a:east", "c:east"]);
  expect(String(await rethrown)).toBe("Error: b fails");
  for (const stop of stops) stop();
  await settle();
  expect(fake.transport.listeners.size).toBe(0);
  fake.close();
});
