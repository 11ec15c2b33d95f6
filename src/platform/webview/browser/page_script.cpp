#include "platform/webview/browser/page_script.hpp"

#include "platform/webview/bridge_kernel.hpp"

namespace tessaryn::webview::browser {

namespace {
// The page's side of the transport. The invoke key (and, for windows the
// application opened, the label) arrive in the address's fragment; they leave
// the address bar at once and stay with the tab (sessionStorage) for reloads.
// Calls made before the socket is open wait for it; a lost socket rejects
// what is still unanswered.
constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__TESSARYN_IPC__")) return;
  const STORE = "tessaryn.ipc";

  function takeFragment() {
    const params = new URLSearchParams(location.hash.slice(1));
    const key = params.get("key");
    if (key) {
      const saved = { key, label: params.get("label") || "" };
      params.delete("key");
      params.delete("label");
      const rest = params.toString();
      history.replaceState(history.state, "", location.pathname + location.search + (rest ? "#" + rest : ""));
      try { sessionStorage.setItem(STORE, JSON.stringify(saved)); } catch (e) {}
      return saved;
    }
    try {
      const saved = JSON.parse(sessionStorage.getItem(STORE) || "null");
      if (saved && typeof saved.key === "string") return saved;
    } catch (e) {}
    return { key: "", label: "" };
  }

  // A page without the key can reach nothing: it installs no bridge (so the UI
  // does not start) and says which address to open instead.
  function showKeyNeeded() {
    try { sessionStorage.removeItem(STORE); } catch (e) {}
    const line = (tag, text, style) => {
      const el = document.createElement(tag);
      el.textContent = text;
      Object.assign(el.style, style || {});
      return el;
    };
    const body = document.createElement("body");
    Object.assign(body.style, { margin: "0", height: "100vh", display: "flex", alignItems: "center", justifyContent: "center",
                                background: "#1f2023", color: "#e4e4e7", font: "15px/1.5 system-ui, sans-serif" });
    const box = document.createElement("main");
    Object.assign(box.style, { maxWidth: "36rem", padding: "2rem" });
    box.append(
      line("h1", "Tessaryn", { fontSize: "20px", margin: "0 0 1rem" }),
      line("p", "This address lacks the key that lets a page reach the application."),
      line("p", "Open the address Tessaryn printed after \u201cserving\u201d when it started, with its #key=\u2026:"),
      line("code", location.origin + "/#key=\u2026", { display: "block", padding: "0.5rem 0.75rem", borderRadius: "4px",
                                                       background: "#2b2c30", font: "14px ui-monospace, monospace" }));
    body.append(box);
    const head = document.createElement("head");
    head.append(line("title", "Tessaryn"));
    document.documentElement.replaceChildren(head, body);
  }

  const page = takeFragment();
  if (!page.key) {
    document.addEventListener("DOMContentLoaded", showKeyNeeded);
    return;
  }
  const waiting = [];
  let open = false;
  let lost = "";
@KERNEL@
  const bridge = tessarynBridge({
    label: () => page.label,
    refusal: () => lost,
    post(id, cmd, args) { send({ key: page.key, id, cmd, args }); },
    standard(id) { send({ key: page.key, standard: id }); },
    other(m) {
      if (m.kind === "hello") {
        page.label = m.label;
        try { sessionStorage.setItem(STORE, JSON.stringify({ key: page.key, label: page.label })); } catch (e) {}
      } else if (m.kind === "title") {
        document.title = m.value;
      } else if (m.kind === "close") {
        lost = "this window was closed";
        try { sessionStorage.removeItem(STORE); } catch (e) {}
        window.close();
        // A tab the page did not open stays; it shows that its window is gone.
        setTimeout(() => {
          if (!window.closed) document.documentElement.replaceChildren(document.createTextNode(lost));
        }, 0);
      }
    },
  });

  const query = new URLSearchParams({ key: page.key });
  if (page.label) query.set("label", page.label);
  // The application takes sockets from its own origin only (and the policy
  // lets the page connect nowhere else). The socket lives in a worker, which
  // hands each message on as it came, in order, a string answer as its bytes:
  // the page's own thread, busy drawing what the messages bring, takes them
  // in without a copy and makes a string only of what is wanted as one.
  let socket = null;
  if (location.hostname === "127.0.0.1") {
    socket = new Worker(@WORKER@);
    socket.postMessage({ url: "ws://" + location.host + @SOCKET@ + "?" + query.toString() });
  } else lost = "the application answers pages opened at http://127.0.0.1:" + location.port + "/ only";
  function send(message) {
    const text = JSON.stringify(message);
    if (open) socket.postMessage(text);
    else waiting.push(text);
  }
  function report() {
    send({ key: page.key, report: { scale: window.devicePixelRatio || 1, width: window.innerWidth,
                                    height: window.innerHeight, title: document.title } });
  }
  function closed() {
    open = false;
    if (!lost) lost = "the connection to the application was lost";
    bridge.rejectAll(lost);
  }
  if (socket) socket.addEventListener("message", (e) => {
    const m = e.data;
    if (m.open) {
      open = true;
      report();
      for (const text of waiting.splice(0)) socket.postMessage(text);
      return;
    }
    if (m.closed) return closed();
    if (m.head !== undefined) return bridge.deliverString(m.head, m.value);
    let batch;
    try { batch = JSON.parse(m.text); } catch (err) { return; }
    if (Array.isArray(batch)) bridge.deliver(batch);
  });
  // A worker that cannot start is a socket that never opens.
  if (socket) socket.addEventListener("error", closed);
  window.addEventListener("resize", () => { if (open) report(); });
})();
)JS";

// The socket's worker: it opens the socket it is given and passes on what
// comes, a text message as {text}, a binary one (a string answer: the head of
// its message, a line feed, and the value's UTF-8 bytes as they are) as
// {head, value} with the bytes handed over, not copied; {open} and {closed} as
// the socket does. What the page posts after the address goes out as it is.
// A string of a megabyte costs the thread that makes it some milliseconds
// however it is made: the page makes it only for a call that wants the text
// (a terminal's output goes to its emulator as bytes).
constexpr std::string_view kWorkerScript = R"JS((function () {
  "use strict";
  const utf8 = new TextDecoder();
  let socket = null;
  let ended = false;
  self.addEventListener("message", (e) => {
    if (socket) {
      if (socket.readyState === WebSocket.OPEN) socket.send(e.data);
      return;
    }
    socket = new WebSocket(e.data.url);
    socket.binaryType = "arraybuffer";
    socket.addEventListener("open", () => self.postMessage({ open: true }));
    socket.addEventListener("close", () => {
      if (!ended) self.postMessage({ closed: true });
      ended = true;
    });
    socket.addEventListener("message", (m) => {
      if (typeof m.data === "string") return self.postMessage({ text: m.data });
      const bytes = new Uint8Array(m.data);
      const end = bytes.indexOf(10);
      if (end < 0) return;
      self.postMessage({ head: utf8.decode(bytes.subarray(0, end)), value: bytes.subarray(end + 1) }, [m.data]);
    });
  });
})();
)JS";

// Where the first tag of this name opens ("<head" but not "<header"), matched
// without regard to case.
std::size_t opening_tag(std::string_view html, std::string_view name) {
  for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    if (html.size() - i <= name.size()) break;
    bool same = true;
    for (std::size_t k = 1; k < name.size() && same; ++k) same = (html[i + k] | 0x20) == name[k];
    char next = html[i + name.size()];
    if (same && (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r')) return i;
  }
  return std::string_view::npos;
}

void replace(std::string& s, std::string_view what, std::string_view with) {
  auto at = s.find(what);
  if (at != std::string::npos) s.replace(at, what.size(), with);
}

std::string quoted(std::string_view path) {
  std::string s = "\"";
  s += path;
  s += '"';
  return s;
}
}  // namespace

std::string page_script() {
  std::string s(kScript);
  replace(s, "@SOCKET@", quoted(kSocketPath));
  replace(s, "@WORKER@", quoted(kWorkerPath));
  replace(s, "@KERNEL@", bridge_kernel_script());
  return s;
}

std::string socket_worker_script() { return std::string(kWorkerScript); }

std::string with_page_script(std::string html) {
  std::string tag = "<script src=\"";
  tag += kScriptPath;
  tag += "\"></script>";
  // After the head's opening tag; without a head, after the html or doctype tag.
  for (std::string_view name : {"<head", "<html", "<!doctype"}) {
    std::size_t at = opening_tag(html, name);
    if (at == std::string::npos) continue;
    std::size_t end = html.find('>', at);
    if (end == std::string::npos) break;
    html.insert(end + 1, tag);
    return html;
  }
  return tag + html;
}

}  // namespace tessaryn::webview::browser
