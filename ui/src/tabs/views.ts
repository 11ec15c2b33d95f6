import { lazy, type Component } from "solid-js";

export interface TabViewProps {
  tabId: string;
  params: Record<string, string>;
  isActive: () => boolean;
  isSleeping: () => boolean;
  namespaces: () => string[];
  setNamespaces: (namespaces: string[]) => void;
  // The window's title while this tab is active, and the label of the tab.
  setWindowTitle: (title: string) => void;
  setTabTitle: (title: string) => void;
}

// The screens of the explorer, by the view names of the route table; the
// explorer registers the built-in ones when it loads.
const views = new Map<string, Component<TabViewProps>>();

export function registerView(name: string, view: Component<TabViewProps>): void {
  views.set(name, view);
}

// Views of one module, each under the name it is exported by; the module is
// fetched the first time one of them is shown.
export function registerLazyViews<M>(load: () => Promise<M>, names: readonly (keyof M & string)[]): void {
  for (const name of names) registerView(name, lazy(() => load().then((m) => ({ default: m[name] as Component<TabViewProps> }))));
}

// Answers for view names nothing registered (the pages of kinds whose own page is not there).
let standIn: ((name: string) => Component<TabViewProps> | undefined) | undefined;

export function setStandInViews(find: (name: string) => Component<TabViewProps> | undefined): void {
  standIn = find;
}

export function viewComponent(name: string): Component<TabViewProps> | undefined {
  return views.get(name) ?? standIn?.(name);
}
