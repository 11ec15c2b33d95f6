// The records that cross between this page and the native side: what the
// commands take, answer and send on their channels.

// Where one object lives.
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

// The messages a watcher sends on its channel.
export type WatchEvent =
  | { action: "applied"; object: WatchedObject }
  | { action: "deleted"; namespace?: string | null; name?: string | null; uid: string }
  | { action: "restarted"; objects: WatchedObject[] }
  | { action: "connected" }
  | { action: "error"; code: number; message: string };

export const LEVELS = ["TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "UNRECOGNIZED"] as const;

export type LogLevel = (typeof LEVELS)[number];

export interface LogLine {
  pod: string;
  container: string;
  timestamp: string;
  raw: string;
  level: LogLevel;
  body: string;
  bodyPlain: string;
}

export interface LogRetry {
  pod: string;
  container: string;
  attempt: number;
  delayMs: number;
  message: string;
}

export interface LogEnd {
  pod: string;
  container: string;
  timestamp: string;
  message: string;
}

export type LogStreamEvent =
  | { event: "initial" | "logs"; data: LogLine[] }
  | { event: "retrying"; data: LogRetry }
  | { event: "error"; data: LogLine }
  | { event: "ended"; data: LogEnd };

// What one log stream is asked for.
export interface LogStreamArgs {
  id: string;
  context: string;
  namespace: string;
  podName: string;
  containerName: string;
  sinceSeconds: number | null;
  sinceTime: string | null;
  previous: boolean;
}

export type ProxySetting = "System" | "Disabled" | { Manual: string };

export type TerminalProgram = "Automatic" | "InApp" | { External: string };

export type InitialView = "WorkloadOverview" | "Deployments" | "Pods";

export type StartupBehaviour = "PreviousContext" | "ContextSelector";

export interface TerminalSettings {
  linux: { image: string };
  program: TerminalProgram;
}

export interface LogViewerSettings {
  fontSize: number;
  fontFamily: string;
}

export interface PreferencesContent {
  proxy: ProxySetting;
  terminal: TerminalSettings;
  merge_kubeconfigs: boolean;
  kubeconfigs?: { path: string }[] | null;
  custom_columns: Record<string, unknown>;
  theme: string;
  initialView?: InitialView;
  startupBehaviour?: StartupBehaviour;
  update: { snoozeDuration: number };
  logViewer: LogViewerSettings;
  experimental: { fieldManager: string };
}

export interface PreferencesFileInfo {
  path: string;
  content: string;
  // The file found unreadable when the application started, and where it was moved.
  unreadable?: { reason: string; kept: string };
}

export type SessionKind = "Local" | { Cluster: { context: string } };

export interface SessionSummary {
  id: string;
  kind: SessionKind;
  name: string;
  shell: string;
  created_at: number;
}

// What the native side knows about signing a context's user in.
export interface SignInPrompt {
  key: string;
  label: string;
  reason: string;
  command: string;
  inTerminal: boolean;
}

export type Offer = SignInPrompt | null;

export interface PortForward {
  id: string;
  context: string;
  kind: string;
  namespace: string;
  name: string;
  pod_name: string;
  target_port: number;
  local_port: number;
}

type LocationSource = { File: string } | { Dir: string } | { EnvironmentVariable: string };

export interface ConfigLocation {
  source: LocationSource;
  files: string[];
  configs: { Ok: { contexts?: unknown[] | null }[] } | { Err: string };
  // Files of the location that could not be read while others were.
  errors?: string[];
  is_default: boolean;
}

interface ContextExtension {
  icon_url?: string | null;
  order: number;
  tags: string[];
}

export interface ContextEntry {
  name: string;
  user: string;
  namespace?: string | null;
  exec_command?: string | null;
  cluster: string;
  api_url: string;
  extension: ContextExtension;
}

export interface CertificateSummary {
  version: string;
  serial: string;
  algorithm: string;
  issuer: string;
  subject: string;
  not_before: string;
  not_after: string;
  san: string[];
}

// One version of a chart: helm's order, newest first per repository.
export interface ChartVersion {
  name: string;
  version: string;
  app_version: string | null;
}

export interface ReleaseRef {
  context: string;
  namespace: string;
  name: string;
}

// A newer version than the one running.
export interface AvailableUpdate {
  version: string;
  date: string | null;
  versions_behind: number;
  notes: string | null;
}

export interface DrainOptions {
  deleteEmptyDir: boolean;
  disableEviction: boolean;
  force: boolean;
}

// A line a sign-in command prints.
export interface SignInOutput {
  type: "output";
  line: string;
}

export type SignInResult = { status: "completed"; contexts: string[] } | { status: string };

export interface SurveyAnswers {
  nps: number | null;
  changeOneThing: string;
  kubectlGap: string;
}
