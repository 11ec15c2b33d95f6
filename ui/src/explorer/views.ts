import type { Component } from "solid-js";

export interface TabViewProps {
  tabId: string;
  params: Record<string, string>;
  isActive: () => boolean;
  isSleeping: () => boolean;
  namespaces: () => string[];
  setNamespaces: (namespaces: string[]) => void;
  setTitle: (title: string) => void;
}

// The screens of the explorer, by the view names of the route table; the
// screens register themselves as they are built.
const views = new Map<string, Component<TabViewProps>>();

export function registerView(name: string, view: Component<TabViewProps>): void {
  views.set(name, view);
}

export function viewComponent(name: string): Component<TabViewProps> | undefined {
  return views.get(name);
}
