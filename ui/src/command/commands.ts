// Every command this page sends to the native side, declared once: its name,
// the record it takes, what it answers and, for a streaming command, what it
// sends on its channel. The rest of the UI calls the typed functions at the
// bottom and never names a command itself (scripts/command-calls.mjs checks).
import type { Point, Size, WindowOptions } from "../host/interfaces";
import type { Channel } from "../ipc/channel";
import { invoke } from "../ipc/invoke";
import type {
  AvailableUpdate,
  CertificateSummary,
  ChartVersion,
  ConfigLocation,
  ContextEntry,
  DrainOptions,
  LogStreamArgs,
  LogStreamEvent,
  ObjectMetrics,
  ObjectRef,
  Offer,
  PortForward,
  PreferencesContent,
  PreferencesFileInfo,
  ReleaseRef,
  SessionKind,
  SessionSummary,
  SignInOutput,
  SignInResult,
  SurveyAnswers,
  WatchEvent,
} from "./wire";

// One command: what it takes, what it answers, and what it sends on its channel.
interface Entry<Args, Answer, Message = never> {
  args: Args;
  answer: Answer;
  message: Message;
}
type NoArgs = Record<string, never>;

// The fields every command about one object takes.
interface ObjectArgs {
  context: string;
  apiVersion: string;
  kind: string;
  namespace: string;
  name: string;
}
type PatchStrategy = "json" | "merge";
interface PodArgs {
  context: string;
  namespace: string;
  podName: string;
  containerName: string;
}
interface ListArgs {
  context: string;
  namespace: string;
  apiVersion: string;
  kind: string;
  labelSelector: string;
  fieldSelector: string;
}
interface MetricsArgs {
  context: string;
  fieldSelector: string;
  manualRefresh: boolean;
  // A list's refresh: the subscriber whose cache the answer fills, and the compact answer.
  subscriberId?: string;
  compact?: boolean;
}
export interface SessionArgs {
  id: string;
  cols: number;
  rows: number;
  name?: string;
  shell?: string;
  command?: string;
  kind?: SessionKind;
  env?: Record<string, string>;
}
// "completed", or how an operation that was cancelled ended.
type Outcome = string;

export interface Commands {
  // preferences and state
  get_preferences: Entry<NoArgs, PreferencesContent>;
  update_preferences: Entry<{ content: PreferencesContent }, void>;
  get_preferences_file_info: Entry<NoArgs, PreferencesFileInfo>;
  reset_state: Entry<NoArgs, void>;
  // kubeconfig files, contexts and signing in
  list_all_locations: Entry<NoArgs, ConfigLocation[]>;
  get_location: Entry<{ path: string }, ConfigLocation>;
  list_contexts: Entry<NoArgs, ContextEntry[]>;
  get_sign_in: Entry<{ context: string }, Offer>;
  start_sign_in: Entry<{ id: string; context: string; onEvent: Channel<SignInOutput> }, SignInResult, SignInOutput>;
  start_sign_in_terminal: Entry<{ context: string }, void>;
  parse_tls_cert: Entry<{ cert: string }, CertificateSummary[]>;
  forget_clients: Entry<{ contexts: string[] }, void>;
  fetch_kubernetes_version: Entry<{ context: string }, string>;
  // cluster objects
  start_watcher: Entry<
    { id: string; apiVersion: string; kind: string; context: string; namespace: string; uidMap: Record<string, string>; labelSelector: string; fieldSelector: string; onEvent: Channel<WatchEvent> },
    void,
    WatchEvent
  >;
  abort_watcher: Entry<{ id: string }, void>;
  list_resources: Entry<ListArgs, unknown>;
  get_resource: Entry<ObjectArgs, unknown>;
  list_crds: Entry<{ context: string }, unknown>;
  create_resource: Entry<{ context: string; apiVersion: string; kind: string; namespace: string; content: string }, unknown>;
  patch_resource: Entry<ObjectArgs & { strategy: PatchStrategy; body: string }, unknown>;
  delete_resource: Entry<ObjectArgs & { force: boolean; orphan: boolean }, unknown>;
  scale_resource: Entry<ObjectArgs & { replicas: number }, unknown>;
  drain_node: Entry<{ id: string; context: string; name: string } & DrainOptions, Outcome>;
  rollout_undo: Entry<ObjectArgs & { revision: number }, unknown>;
  argo_rollout_promote: Entry<{ context: string; namespace: string; name: string }, unknown>;
  // logs
  start_log_stream: Entry<LogStreamArgs & { onEvent: Channel<LogStreamEvent> }, void, LogStreamEvent>;
  // shells and terminals
  start_pod_shell: Entry<PodArgs & { nodeOs: "windows" | "linux" }, void>;
  start_pod_attach: Entry<PodArgs, void>;
  start_pod_debug: Entry<PodArgs & { profile: string }, void>;
  start_node_debug: Entry<{ context: string; nodeName: string; profile: string }, void>;
  start_node_shell: Entry<{ context: string; nodeName: string }, void>;
  start_terminal: Entry<{ contexts: string[] }, void>;
  create_session: Entry<SessionArgs, SessionSummary>;
  pty_read: Entry<{ sessionId: string }, string>;
  pty_write: Entry<{ sessionId: string; data: string }, void>;
  pty_resize: Entry<{ sessionId: string; cols: number; rows: number }, void>;
  close_session: Entry<{ sessionId: string }, void>;
  get_all_sessions: Entry<NoArgs, SessionSummary[]>;
  is_terminal_installed: Entry<{ terminal: string }, boolean>;
  is_appimage: Entry<NoArgs, boolean>;
  cancel_operation: Entry<{ id: string }, void>;
  // port forwards
  start_portforward: Entry<
    { id: string; context: string; apiVersion: string; kind: string; namespace: string; resourceName: string; labelSelector: string; targetPort: string; localPort: number },
    unknown
  >;
  is_port_available: Entry<{ port: number }, boolean>;
  abort_portforward: Entry<{ id: string }, void>;
  list_all_portforward: Entry<NoArgs, PortForward[]>;
  // metrics: usage records the metrics reader takes apart
  fetch_pod_metrics: Entry<MetricsArgs & { namespace: string }, unknown>;
  fetch_node_metrics: Entry<MetricsArgs, unknown>;
  fetch_controller_metrics: Entry<{ context: string; namespace: string; controllers: unknown[] }, Record<string, ObjectMetrics>>;
  // helm
  upgrade_helm_release: Entry<ReleaseRef & { id: string; repoChart: string; chartVersion: string; values: string; force: boolean }, Outcome>;
  rollback_helm_release: Entry<ReleaseRef & { revision: number }, string>;
  uninstall_helm_release: Entry<ReleaseRef, string>;
  list_chart_versions: Entry<{ context: string; chartName: string }, ChartVersion[]>;
  // reports, survey, feedback and updates
  track_error: Entry<{ category: string; message: string; stack?: string }, unknown>;
  check_survey_init: Entry<{ surveyId: string }, boolean>;
  submit_survey_response: Entry<{ surveyId: string; answers: SurveyAnswers }, unknown>;
  send_email: Entry<{ body: string }, boolean>;
  check_for_updates: Entry<NoArgs, AvailableUpdate | null>;
  start_update: Entry<NoArgs, void>;
  // the shell's facilities
  "plugin:app|version": Entry<NoArgs, string>;
  "plugin:clipboard|write_text": Entry<{ text: string }, void>;
  "plugin:clipboard|read_text": Entry<NoArgs, string>;
  "plugin:dialog|open": Entry<{ options: { multiple: boolean; directory: boolean; defaultPath: string } }, string | string[] | null>;
  "plugin:dialog|save": Entry<{ options: { defaultPath: string; filters: { name: string; extensions: string[] }[] } }, string | null>;
  "plugin:event|emit": Entry<{ event: string; payload: unknown }, void>;
  "plugin:fs|write_text_file": Entry<{ path: string; data: string }, void>;
  "plugin:log|log": Entry<{ level: "error" | "warn" | "info" | "debug" | "trace"; message: string; location: string }, void>;
  "plugin:path|resolve_directory": Entry<{ directory: "home" | "appLog"; path?: string }, string>;
  "plugin:shell|open": Entry<{ path: string }, void>;
  "plugin:store|load": Entry<{ path: string; options: { defaults: Record<string, unknown>; autoSave?: number } }, number>;
  "plugin:store|entries": Entry<{ rid: number }, [string, unknown][]>;
  "plugin:store|set": Entry<{ rid: number; key: string; value: unknown }, void>;
  "plugin:store|delete": Entry<{ rid: number; key: string }, void>;
  "plugin:store|clear": Entry<{ rid: number }, void>;
  "plugin:webview|create_webview_window": Entry<{ options: WindowOptions & { label: string } }, void>;
  "plugin:window|scale_factor": Entry<{ label: string }, number>;
  "plugin:window|outer_position": Entry<{ label: string }, Point>;
  "plugin:window|outer_size": Entry<{ label: string }, Size>;
  "plugin:window|set_title": Entry<{ label: string; value: string }, void>;
  "plugin:window|set_theme": Entry<{ label: string; value: "dark" | "light" | null }, void>;
  "plugin:window|close": Entry<{ label: string }, void>;
}

export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]["args"];
export type AnswerOf<C extends CommandName> = Commands[C]["answer"];

// How a call reaches the native side: the bridge, or a test's stand-in.
export type Send = (command: string, args: Record<string, unknown>) => Promise<unknown>;

type Caller<C extends CommandName> = ArgsOf<C> extends NoArgs
  ? (args?: NoArgs, send?: Send) => Promise<AnswerOf<C>>
  : (args: ArgsOf<C>, send?: Send) => Promise<AnswerOf<C>>;

function command<C extends CommandName>(name: C): Caller<C> {
  const call = (args: object = {}, send: Send = invoke) => send(name, args as Record<string, unknown>);
  return call as Caller<C>;
}

export const getPreferences = command("get_preferences");
export const updatePreferences = command("update_preferences");
export const getPreferencesFileInfo = command("get_preferences_file_info");
export const resetState = command("reset_state");

export const listAllLocations = command("list_all_locations");
export const getLocation = command("get_location");
export const listContexts = command("list_contexts");
export const getSignIn = command("get_sign_in");
export const startSignIn = command("start_sign_in");
export const startSignInTerminal = command("start_sign_in_terminal");
export const parseTlsCert = command("parse_tls_cert");
export const forgetClients = command("forget_clients");
export const fetchKubernetesVersion = command("fetch_kubernetes_version");

export const startWatcher = command("start_watcher");
export const abortWatcher = command("abort_watcher");
export const listResources = command("list_resources");
export const getResource = command("get_resource");
export const listCrds = command("list_crds");
export const createResource = command("create_resource");
const patchResource = command("patch_resource");
export const deleteResource = command("delete_resource");
export const scaleResource = command("scale_resource");
export const drainNode = command("drain_node");
export const rolloutUndo = command("rollout_undo");
export const argoRolloutPromote = command("argo_rollout_promote");

export const startLogStream = command("start_log_stream");

export const startPodShell = command("start_pod_shell");
export const startPodAttach = command("start_pod_attach");
export const startPodDebug = command("start_pod_debug");
export const startNodeDebug = command("start_node_debug");
export const startNodeShell = command("start_node_shell");
export const startTerminal = command("start_terminal");
export const createSession = command("create_session");
// A terminal's new output as the transport carried it: its UTF-8 bytes where
// it carries string answers as bytes (the emulator decodes them itself, while
// making a string of a long answer costs the page's thread milliseconds),
// else its text.
export const ptyRead = (args: ArgsOf<"pty_read">): Promise<AnswerOf<"pty_read"> | Uint8Array> =>
  invoke("pty_read", args, { bytes: true });
export const ptyWrite = command("pty_write");
export const ptyResize = command("pty_resize");
export const closeSession = command("close_session");
export const getAllSessions = command("get_all_sessions");
export const isTerminalInstalled = command("is_terminal_installed");
export const isAppImage = command("is_appimage");
export const cancelOperation = command("cancel_operation");

export const startPortForward = command("start_portforward");
export const isPortAvailable = command("is_port_available");
export const abortPortForward = command("abort_portforward");
export const listAllPortForwards = command("list_all_portforward");

export const fetchPodMetrics = command("fetch_pod_metrics");
export const fetchNodeMetrics = command("fetch_node_metrics");
export const fetchControllerMetrics = command("fetch_controller_metrics");

export const upgradeHelmRelease = command("upgrade_helm_release");
export const rollbackHelmRelease = command("rollback_helm_release");
export const uninstallHelmRelease = command("uninstall_helm_release");
export const listChartVersions = command("list_chart_versions");

export const trackError = command("track_error");
export const checkSurveyInit = command("check_survey_init");
export const submitSurveyResponse = command("submit_survey_response");
export const sendEmail = command("send_email");
export const checkForUpdates = command("check_for_updates");
export const startUpdate = command("start_update");

export const applicationVersion = command("plugin:app|version");
export const clipboardWriteText = command("plugin:clipboard|write_text");
export const clipboardReadText = command("plugin:clipboard|read_text");
export const openFileDialog = command("plugin:dialog|open");
export const saveFileDialog = command("plugin:dialog|save");
export const emitEvent = command("plugin:event|emit");
export const writeTextFile = command("plugin:fs|write_text_file");
export const writeLog = command("plugin:log|log");
export const resolveDirectory = command("plugin:path|resolve_directory");
export const openWithSystem = command("plugin:shell|open");
export const loadStore = command("plugin:store|load");
export const storeEntries = command("plugin:store|entries");
export const storeSet = command("plugin:store|set");
export const storeDelete = command("plugin:store|delete");
export const storeClear = command("plugin:store|clear");
export const createWebviewWindow = command("plugin:webview|create_webview_window");
export const windowScaleFactor = command("plugin:window|scale_factor");
export const windowOuterPosition = command("plugin:window|outer_position");
export const windowOuterSize = command("plugin:window|outer_size");
export const setWindowTitle = command("plugin:window|set_title");
export const setWindowTheme = command("plugin:window|set_theme");
export const closeWindow = command("plugin:window|close");

export const objectArgs = (ref: ObjectRef): ObjectArgs => ({
  context: ref.context,
  apiVersion: ref.apiVersion,
  kind: ref.kind,
  namespace: ref.namespace ?? "",
  name: ref.name,
});

// Patches one object; the body is a patch record, or its JSON text.
export function patchObject(ref: ObjectRef, body: unknown, strategy: PatchStrategy = "merge", send?: Send): Promise<unknown> {
  return patchResource({ ...objectArgs(ref), strategy, body: typeof body === "string" ? body : JSON.stringify(body) }, send);
}
