// The update state a window's provider gives to the buttons, tabs and notices
// below it.
import { createContext, useContext, type Accessor } from "solid-js";
import type { NextVersion, Updater } from "./updater";

export interface UpdateState extends Omit<Updater, "start"> {
  // The running version; undefined while it is read or when reading failed.
  runningVersion: Accessor<string | undefined>;
  showUpdateNotice(update: NextVersion, force?: boolean): void;
  snoozeDays: Accessor<number>;
}

export const UpdaterContext = createContext<UpdateState>();

export function useUpdater(): UpdateState {
  const u = useContext(UpdaterContext);
  if (!u) throw new Error("outside the update provider");
  return u;
}
