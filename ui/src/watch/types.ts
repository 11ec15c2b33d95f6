// The shapes shared by the watch client's modules.

import type { ObjectRef, ObjectMetrics, ObjectMeta, WatchedObject, WatchEvent } from "../command/wire";
export type { ObjectRef, ObjectMetrics, ObjectMeta, WatchedObject, WatchEvent };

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
