import { transport, type InvokeOptions } from "./transport";

type InvokeArgs = Record<string, unknown>;

// Calls a native command by name with one object of camelCase arguments.
// Resolves with the command's answer; rejects with what the command rejected
// with (a CommandError object, or a text).
export function invoke<T = unknown>(command: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  // Channels (and anything else with toJSON) travel in their text form.
  const plain = JSON.parse(JSON.stringify(args)) as InvokeArgs;
  return transport().invoke(command, plain, options) as Promise<T>;
}
