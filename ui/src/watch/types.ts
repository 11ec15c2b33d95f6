// The shapes shared by the watch client's modules.

export interface ObjectRef {
  context: string;
  apiVersion: string;
  kind: string;
  // Empty or absent for cluster-scoped kinds.
  namespace?: string;
  name: string;
}

// Metrics of one object: container name -> usage ("__TOTAL__" for a node).
export type ObjectMetrics = Record<string, { cpuUsage?: number; memoryUsage?: number }>;

// What the UI adds to an object; the API never sends it.
interface WatchedHeaders {
  context: string;
  metrics?: ObjectMetrics;
  extra?: Record<string, unknown>;
}

export interface ObjectMeta {
  name?: string;
  namespace?: string;
  uid?: string;
  resourceVersion?: string;
  creationTimestamp?: string;
  labels?: Record<string, string>;
  annotations?: Record<string, string>;
  ownerReferences?: { kind?: string; uid?: string }[];
  [key: string]: unknown;
}

export interface WatchedObject {
  apiVersion?: string;
  kind?: string;
  metadata?: ObjectMeta;
  headers?: WatchedHeaders;
  [key: string]: unknown;
}

export interface BaseRow {
  context: string;
  name: string;
  namespace: string;
  resourceVersion: string;
  creationTimestamp: string;
  uid: string;
  owner?: string;
  cpuUsage?: number;
  memoryUsage?: number;
  labels: Record<string, string>;
  annotations: Record<string, string>;
}

export type Row = BaseRow & Record<string, unknown>;

export interface LabelSelector {
  matchLabels?: Record<string, string>;
  matchExpressions?: { key: string; operator: string; values?: string[] }[];
}

export interface FieldSelectorTerm {
  key: string;
  op: string;
  value: string;
}

export type SortDirection = "asc" | "desc";

export interface SortOrder {
  by: string;
  dir: SortDirection;
}

export interface ContextStatus {
  connected: boolean;
  error: boolean;
  // The CommandError code; 0 when the failure was not a CommandError.
  code: number;
  message: string;
}

export interface WatchStatus {
  loading: boolean;
  connectedCount: number;
  erroredCount: number;
  // Undefined while a context is still connecting.
  perContext: Record<string, ContextStatus | undefined>;
}

// The messages a watcher sends on its channel.
export type WatchEvent =
  | { action: "applied"; object: WatchedObject }
  | { action: "deleted"; namespace?: string | null; name?: string | null; uid: string }
  | { action: "restarted"; objects: WatchedObject[] }
  | { action: "connected" }
  | { action: "error"; code: number; message: string };
