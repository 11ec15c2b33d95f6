import type { AnswerOf, ArgsOf, CommandName } from "../command/commands";
import type { Delivery, Transport } from "./transport";

// A command's stand-in: it gets the command's arguments and gives its answer,
// or a promise a test settles later; a command that answers nothing may give anything.
type Answer<C extends CommandName> = (args: ArgsOf<C>) => AnswerOf<C> extends void ? unknown : AnswerOf<C> | Promise<unknown>;
type Answers = { [C in CommandName]?: Answer<C> };

// A transport for unit tests: records calls, answers each command from a
// table (a missing command rejects as the native side does), and lets the
// test deliver events and channel messages as the native side would.
export class FakeTransport implements Transport {
  calls: { command: string; args: Record<string, unknown> }[] = [];
  channels = new Map<number, (m: unknown) => void>();
  listeners = new Set<(d: Delivery) => void>();
  answers: Answers = {};

  constructor(readonly label = "main-abc") {}

  invoke(command: string, args: Record<string, unknown>) {
    this.calls.push({ command, args });
    const answer = this.answers[command as CommandName] as ((args: Record<string, unknown>) => unknown) | undefined;
    if (!answer) return Promise.reject({ code: 0, message: `Command ${command} not found`, log: true });
    try {
      return Promise.resolve(answer(args));
    } catch (e) {
      return Promise.reject(e);
    }
  }
  registerChannel(id: number, fn: (m: unknown) => void) {
    this.channels.set(id, fn);
  }
  unregisterChannel(id: number) {
    this.channels.delete(id);
  }
  listen(fn: (d: Delivery) => void) {
    this.listeners.add(fn);
    return () => void this.listeners.delete(fn);
  }
  send(channel: number, message: unknown) {
    this.channels.get(channel)?.(message);
  }
  emit(event: string, target: string, payload: unknown) {
    for (const l of [...this.listeners]) l({ kind: "event", event, target, payload });
  }
  called(command: string) {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
  }
}
