/*
 * Holds the bridge script that runs in the page and fills in its shortcut table on request. In the
 * script, invoke numbers a call, stores its promise under that number and posts it through the
 * transport; a later batch given to deliver settles the promise and drops the entry. Channels and
 * listeners stay registered across messages. deliverString rebuilds one message from a head and a
 * separate value and passes it to deliver, so string answers settle the same way.
 */
#include "platform/webview/bridge_kernel.hpp"

#include <string_view>

#include "platform/webview/menu_model.hpp"

namespace tessaryn::webview {

namespace {
// Each message in deliver has its own try, so a throwing listener does not stop the rest of the
// batch. A call leaves the map before it settles, so a second answer to its id is skipped. The key
// handler waits for a setTimeout turn, which lets page handlers added later still call
// preventDefault. deliverString's head is a message cut off before its value:
// {"kind":"resolve","call":7,"value": parses once null} is appended, and the real value then
// replaces the null.
constexpr std::string_view kKernel = R"JS(
  function tessarynBridge(transport) {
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
          } else if (m.kind === "channels-ended") {
            // The native side ended the channels opened so far; later ones live.
            for (const id of Array.from(channels.keys())) if (id <= m.upTo) channels.delete(id);
            console.error(m.message);
          } else if (m.kind === "event") {
            for (const fn of Array.from(listeners)) fn({ kind: "event", event: m.event, target: m.target, payload: m.payload });
          } else if (transport.other) {
            transport.other(m);
          }
        } catch (e) {
          console.error(e);
        }
      }
    }

    function rejectAll(reason) {
      for (const [id, c] of Array.from(calls)) {
        calls.delete(id);
        c.reject(reason);
      }
    }

    const bridge = Object.freeze({
      get label() { return transport.label(); },
      // With options.bytes, a string answer that the transport carried as
      // its UTF-8 bytes resolves with them as they came (a Uint8Array).
      invoke(cmd, args, options) {
        return new Promise((resolve, reject) => {
          const refusal = transport.refusal ? transport.refusal() : "";
          if (refusal) return reject(refusal);
          const id = nextCall++;
          calls.set(id, { resolve, reject, bytes: !!(options && options.bytes) });
          transport.post(id, cmd, args === undefined ? {} : args, (reason) => {
            calls.delete(id);
            reject(reason);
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
    // (no preventDefault) goes to this window's UI as the menu event, or, for
    // a standard item (Quit), to the shell, which performs it.
    const shortcuts = @SHORTCUTS@;
    window.addEventListener("keydown", (e) => {
      if (!e.ctrlKey || e.altKey || e.metaKey || typeof e.key !== "string") return;
      const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
      const s = shortcuts.find((x) => x.key === k && x.shift === e.shiftKey);
      if (!s) return;
      setTimeout(() => {
        if (e.defaultPrevented) return;
        if (s.standard) transport.standard(s.id);
        else deliver([{ kind: "event", event: "tessaryn:menu", target: transport.label(), payload: s.id }]);
      }, 0);
    });
    Object.defineProperty(window, "__TESSARYN_IPC__", { value: bridge });
    // A string answer as the transport carried it: its message's text up to
    // the value, and the value as it is, a string or its UTF-8 bytes (which
    // become the string unless the call asked for them).
    const utf8 = new TextDecoder("utf-8", { ignoreBOM: true });
    function deliverString(head, value) {
      let message;
      try { message = JSON.parse(head + "null}"); } catch (e) { return; }
      if (typeof value !== "string") {
        const c = calls.get(message.call);
        if (!(c && c.bytes && message.kind === "resolve")) value = utf8.decode(value);
      }
      message.value = value;
      deliver([message]);
    }
    return { deliver, deliverString, rejectAll };
  }
)JS";
}  // namespace

std::string bridge_kernel_script() {
  std::string s(kKernel);
  // Must stand in the script: with no match find gives npos, on which replace throws
  // std::out_of_range. Only the first match is replaced.
  constexpr std::string_view mark = "@SHORTCUTS@";
  // The text lands unquoted after "const shortcuts =", so it is read as a JavaScript literal. The
  // key handler calls find on it and reads key, shift, standard and id from its elements, so the
  // names used there must match.
  s.replace(s.find(mark), mark.size(), menu_shortcuts_json());
  return s;
}

}  // namespace tessaryn::webview
