import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notify } from "../command/notify";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { feedbackBody } from "./body";
import FeedbackTab from "./FeedbackTab";

let fake: FakeTransport;
let host: HTMLElement;
let dispose: (() => void) | undefined;

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  host = document.createElement("div");
  document.body.append(host);
  dispose = render(() => <FeedbackTab />, host);
});

afterEach(() => {
  dispose?.();
  host.remove();
  setTransport(undefined);
  for (const n of notify.items()) notify.dismiss(n.key);
});

const field = (label: string) => host.querySelector<HTMLInputElement | HTMLTextAreaElement>(`[aria-label=${label}]`)!;
const send = () => [...host.querySelectorAll("button")].find((b) => b.textContent === "Send")!;
function type(label: string, text: string) {
  field(label).value = text;
  field(label).dispatchEvent(new Event("input", { bubbles: true }));
}
const shown = () => notify.items().filter((n) => !n.leaving).map((n) => [n.kind, n.title, n.description]);

describe("the feedback body", () => {
  it.each([
    ["lists are slow", "", "Message: lists are slow\nEmail: none"],
    ["two\nlines", "ops@example.com", "Message: two\nlines\nEmail: ops@example.com"],
  ])("%j with e-mail %j", (message, email, body) => expect(feedbackBody(message, email)).toBe(body));
});

describe("the Feedback tab", () => {
  it("sends only with a message, thanks and empties both fields", async () => {
    fake.answers.send_email = () => true;
    expect(send().disabled).toBe(true);
    type("Message", "more kinds");
    type("Email", "me@example.com");
    send().click();
    await vi.waitFor(() => expect(shown()).toEqual([["success", "Success!", "Thank you for your feedback!"]]));
    expect(fake.called("send_email")).toEqual([{ body: "Message: more kinds\nEmail: me@example.com" }]);
    expect([field("Message").value, field("Email").value]).toEqual(["", ""]);
    expect(send().disabled).toBe(true);
  });

  it.each([
    ["answers false", () => false],
    [
      "rejects",
      () => {
        throw { code: 0, message: "EOF while parsing a value", log: true };
      },
    ],
  ])("keeps the text and says it failed when the command %s", async (_, answer) => {
    fake.answers.send_email = answer;
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    type("Message", "hello");
    send().click();
    await vi.waitFor(() => expect(shown()).toEqual([["error", "Failed to send feedback", "Please try again later..."]]));
    expect(error).toHaveBeenCalled();
    error.mockRestore();
    expect(field("Message").value).toBe("hello");
  });
});
