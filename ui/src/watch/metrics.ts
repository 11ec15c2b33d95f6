import type { ResourceCache } from "./resourceCache";
import type { RowStore } from "./rowStore";
import type { ColumnsDef } from "./columns";
import type { ObjectRef, WatchedObject } from "./types";

// The kinds whose lists and pages offer a metrics refresh.
export const METRICS_KINDS: ReadonlySet<string> = new Set(["Node", "Pod", "Deployment", "ReplicaSet", "StatefulSet", "DaemonSet", "Rollout"]);

export interface ListMetricsRequest {
  apiVersion: string;
  kind: string;
  // Drawn anew at every start of the list.
  subscriberId: string;
  contexts: string[];
  namespaces: string[];
  columnsDef: ColumnsDef;
  cache: ResourceCache;
  rows: RowStore;
  // Whether the list's watch of a context is connected.
  connected: (context: string) => boolean;
}

export interface ObjectMetricsRequest {
  ref: ObjectRef;
  cache: ResourceCache;
  show: (object: WatchedObject) => void;
  // Whether the object's watch is connected.
  connected: () => boolean;
}

export type ListMetricsRefresher = (request: ListMetricsRequest, options?: unknown) => Promise<void>;
export type ObjectMetricsRefresher = (request: ObjectMetricsRequest, options?: unknown) => Promise<void>;

// The refreshers a watcher of a metrics kind uses when its caller passes none.
// The watch client has no metrics API of its own: the application hands them
// in at start; until then a refresh does nothing.
export const metricsRefreshers: { list: ListMetricsRefresher; object: ObjectMetricsRefresher } = {
  list: async () => undefined,
  object: async () => undefined,
};

export function provideMetricsRefreshers(refreshers: { list: ListMetricsRefresher; object: ObjectMetricsRefresher }): void {
  Object.assign(metricsRefreshers, refreshers);
}
