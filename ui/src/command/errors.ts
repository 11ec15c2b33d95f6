// How the UI recognises and words a failed command.

export interface CommandError {
  code: number;
  message: string;
  log: boolean;
}

export interface ErrorLink {
  label: string;
  href: string;
}

// Installation guides shown with the "not found" codes of the kubectl and helm runs.
const KUBECTL_INSTALL_URL = "https://tessaryn.dev/docs/install/kubectl";
const HELM_INSTALL_URL = "https://tessaryn.dev/docs/install/helm";

const KUBECTL_NOT_FOUND = 9000;
export const HELM_NOT_FOUND = 9001;
export const AUTHENTICATION_FAILED = 9002;

export function isCommandError(value: unknown): value is CommandError {
  return typeof value === "object" && value !== null && "code" in value && "message" in value;
}

const REASONS: Record<number, string> = {
  200: "OK",
  201: "Created",
  202: "Accepted",
  203: "Non-Authoritative Information",
  204: "No Content",
  205: "Reset Content",
  206: "Partial Content",
  300: "Multiple Choices",
  301: "Moved Permanently",
  302: "Found",
  303: "See Other",
  304: "Not Modified",
  305: "Use Proxy",
  306: "Unused",
  307: "Temporary Redirect",
  400: "Bad Request",
  401: "Unauthorized",
  402: "Payment Required",
  403: "Forbidden",
  404: "Not Found",
  405: "Method Not Allowed",
  406: "Not Acceptable",
  407: "Proxy Authentication Required",
  408: "Request Timeout",
  409: "Conflict",
  410: "Gone",
  411: "Length Required",
  412: "Precondition Failed",
  413: "Request Entity Too Large",
  414: "Request-URI Too Long",
  415: "Unsupported Media Type",
  416: "Requested Range Not Satisfiable",
  417: "Expectation Failed",
  418: "I'm a teapot",
  422: "Unprocessable Entity",
  429: "Too Many Requests",
  500: "Internal Server Error",
  501: "Not Implemented",
  502: "Bad Gateway",
  503: "Service Unavailable",
  504: "Gateway Timeout",
  505: "HTTP Version Not Supported",
};

export const UNEXPECTED_ERROR = "Unexpected Error";

export function errorTitle(code: number): string {
  if (code === KUBECTL_NOT_FOUND) return "9000: kubectl not found";
  if (code === HELM_NOT_FOUND) return "9001: helm not found";
  if (code === AUTHENTICATION_FAILED) return "Authentication failed";
  const reason = Object.hasOwn(REASONS, code) ? REASONS[code] : undefined;
  return reason ? `${code}: ${reason}` : UNEXPECTED_ERROR;
}

export function errorLink(value: unknown): ErrorLink | undefined {
  if (!isCommandError(value)) return undefined;
  if (value.code === KUBECTL_NOT_FOUND) return { label: "How to install kubectl", href: KUBECTL_INSTALL_URL };
  if (value.code === HELM_NOT_FOUND) return { label: "How to install helm", href: HELM_INSTALL_URL };
  return undefined;
}

export function errorText(value: unknown): string {
  if (value === undefined || value === null) return "Unknown error";
  if (isCommandError(value)) return `${value.code}: ${value.message}`;
  if (value instanceof Error) return `${value.name}: ${value.message}\n\n${value.stack ?? ""}`;
  return String(value);
}

// Message and stack of any failure value, for logs and reports.
export function messageAndStack(value: unknown, fallback?: unknown): { message: string; stack?: string } {
  if (value instanceof Error) return { message: value.message, stack: value.stack };
  if (typeof value === "object" && value !== null && "message" in value) {
    return { message: String((value as { message: unknown }).message) };
  }
  if (value !== undefined && value !== null) return { message: String(value) };
  return { message: String(fallback ?? "Unknown error") };
}
