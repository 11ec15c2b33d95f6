/*
 * Produces the JavaScript texts that the GTK shell runs in a page: the bridge installed at
 * document start and the calls that deliver answers to it. bridge_script fills the three marks of
 * a template; the delivery texts name the two functions which that template defines on window, so
 * both sides must change together.
 */
#include "platform/webview/gtk/bridge_script.hpp"

#include "base/json.hpp"
#include "platform/webview/bridge_kernel.hpp"

namespace tessaryn::webview::gtk {

namespace {
constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__TESSARYN_IPC__")) return;
  const key = @KEY@;
  const label = @LABEL@;
  const handler = window.webkit.messageHandlers.tessaryn;
@KERNEL@
  const bridge = tessarynBridge({
    label: () => label,
    post(id, cmd, args, fail) {
      handler.postMessage({ key, id, cmd, args }).then(
        () => {},
        (err) => fail(err && err.message !== undefined ? err.message : String(err)));
    },
    standard(id) { handler.postMessage({ key, standard: id }).catch(() => {}); },
  });
  Object.defineProperty(window, "__TESSARYN_DELIVER__", { value: bridge.deliver });
  Object.defineProperty(window, "__TESSARYN_DELIVER_STRING__", { value: bridge.deliverString });
})();
)JS";

void replace(std::string& s, std::string_view what, const std::string& with) {
  auto at = s.find(what);
  if (at != std::string::npos) s.replace(at, what.size(), with);
}
}  // namespace

std::string bridge_script(std::string_view key, std::string_view label) {
  std::string s(kScript);
  replace(s, "@KERNEL@", bridge_kernel_script());
  // Written as JSON, the key becomes a quoted script literal, so a quote or backslash in it cannot
  // end the string early.
  replace(s, "@KEY@", write_json(json::string(key)));
  replace(s, "@LABEL@", write_json(json::string(label)));
  return s;
}

// The test makes this do nothing in a page that has no bridge.
std::string_view string_delivery_body() {
  return "if (window.__TESSARYN_DELIVER_STRING__) window.__TESSARYN_DELIVER_STRING__(head, text);";
}

std::string delivery_script(std::string_view json_array) {
  std::string s = "window.__TESSARYN_DELIVER__&&window.__TESSARYN_DELIVER__(";
  s += json_array;
  s += ");";
  return s;
}

}  // namespace tessaryn::webview::gtk
