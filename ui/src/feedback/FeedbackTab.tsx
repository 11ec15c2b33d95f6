import { createSignal } from "solid-js";
import { sendEmail } from "../command";
import { notify } from "../command/notify";
import { inputClass, Section, TabHeading } from "../settings/controls";
import { feedbackBody } from "./body";

export default function FeedbackTab() {
  const [message, setMessage] = createSignal("");
  const [email, setEmail] = createSignal("");
  const [sending, setSending] = createSignal(false);

  const failed = (e: unknown) => {
    console.error("send_email failed", e);
    notify.error("Failed to send feedback", "Please try again later...");
  };
  const send = async () => {
    setSending(true);
    try {
      const sent = await sendEmail({ body: feedbackBody(message(), email()) });
      if (sent !== true) return failed(sent);
      notify.success("Success!", "Thank you for your feedback!");
      setMessage("");
      setEmail("");
    } catch (e) {
      failed(e);
    } finally {
      setSending(false);
    }
  };

  return (
    <div>
      <TabHeading title="Feedback">Do you have a request, suggestion or bug report? Let us know!</TabHeading>
      <Section title="Message">
        <div class="flex flex-col gap-3 px-3 py-3">
          <textarea
            class={`${inputClass} h-32 w-full resize-y`}
            aria-label="Message"
            placeholder="Your message..."
            value={message()}
            onInput={(e) => setMessage(e.currentTarget.value)}
          />
          <label class="flex flex-col gap-1 text-xs text-muted">
            Email is optional, but recommended if you expect a reply.
            <input
              type="email"
              class={`${inputClass} w-full`}
              aria-label="Email"
              value={email()}
              onInput={(e) => setEmail(e.currentTarget.value)}
            />
          </label>
          <div class="flex justify-end">
            <button
              type="button"
              class="rounded bg-accent px-4 py-1 text-sm font-medium text-white disabled:opacity-40"
              disabled={message() === "" || sending()}
              onClick={() => void send()}
            >
              Send
            </button>
          </div>
        </div>
      </Section>
    </div>
  );
}
