#include "platform/webview/gtk/bridge_script.hpp"

#include "base/json.hpp"
#include "platform/webview/menu_model.hpp"

namespace tessaryn::webview::gtk {

namespace {
constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__TESSARYN_IPC__")) return;
  const key = @KEY@;
  const label = @LABEL@;
  const handler = window.webkit.messageHandlers.tessaryn;
  const calls = new Map();
  const channels = new Map();
  const listeners = new Set();
  let nextCall = 1;

  function deliver(batch) {
    for (const m of batch) {
      try {
        if (m.kind === "resolve" || m.kind === "reject") {
          const c = calls.get(m.call);
          if (!c) continue;
          calls.delete(m.call);
          (m.kind === "resolve" ? c.resolve : c.reject)(m.value);
        } else if (m.kind === "channel") {
          const fn = channels.get(m.channel);
          if (fn) fn(m.message);
        } else if (m.kind === "event") {
          for (const fn of Array.from(listeners)) fn({ kind: "event", event: m.event, target: m.target, payload: m.payload });
        }
      } catch (e) {
        console.error(e);
      }
    }
  }

  const bridge = Object.freeze({
    label,
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        const id = nextCall++;
        calls.set(id, { resolve, reject });
        handler.postMessage({ key, id, cmd, args: args === undefined ? {} : args }).then(
          () => {},
          (err) => {
            calls.delete(id);
            reject(err && err.message !== undefined ? err.message : String(err));
          });
      });
    },
    registerChannel(id, fn) { channels.set(id, fn); },
    unregisterChannel(id) { channels.delete(id); },
    listen(fn) {
      listeners.add(fn);
      return () => { listeners.delete(fn); };
    },
  });
  // Menu shortcuts: the page sees every key first; a shortcut it left alone
  // (no preventDefault) goes to this window's UI as the menu event.
  const shortcuts = @SHORTCUTS@;
  window.addEventListener("keydown", (e) => {
    if (!e.ctrlKey || e.altKey || e.metaKey || typeof e.key !== "string") return;
    const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    const s = shortcuts.find((x) => x.key === k && x.shift === e.shiftKey);
    if (!s) return;
    setTimeout(() => {
      if (!e.defaultPrevented) deliver([{ kind: "event", event: "tessaryn:menu", target: label, payload: s.id }]);
    }, 0);
  });
  Object.defineProperty(window, "__TESSARYN_IPC__", { value: bridge });
  Object.defineProperty(window, "__TESSARYN_DELIVER__", { value: deliver });
})();
)JS";

void replace(std::string& s, std::string_view what, const std::string& with) {
  auto at = s.find(what);
  if (at != std::string::npos) s.replace(at, what.size(), with);
}
}  // namespace

std::string bridge_script(std::string_view key, std::string_view label) {
  std::string s(kScript);
  replace(s, "@KEY@", write_json(json::string(key)));
  replace(s, "@LABEL@", write_json(json::string(label)));
  replace(s, "@SHORTCUTS@", menu_shortcuts_json());
  return s;
}

std::string delivery_script(std::string_view json_array) {
  std::string s = "window.__TESSARYN_DELIVER__&&window.__TESSARYN_DELIVER__(";
  s += json_array;
  s += ");";
  return s;
}

}  // namespace tessaryn::webview::gtk
