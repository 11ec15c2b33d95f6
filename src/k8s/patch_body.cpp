/*
 * Parses the text of a patch request and checks the shape of a JSON Patch. parse_patch_body comes
 * first and accepts any JSON value; read_json_patch then takes that value and tests each operation
 * in order, stopping at the first that does not fit. Only the shape is tested: paths may be any
 * string, and nothing is applied.
 */
#include "k8s/patch_body.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "base/json_read.hpp"
#include "command/args.hpp"

namespace tessaryn {

namespace {
std::string kind_text(const json::value& v) { return args_detail::describe(v); }

// Carries the reason out of the nested checks; read_json_patch catches it and turns it into its
// error result.
struct Mismatch : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void need_string(const json::object& op, std::string_view key) {
  const json::value* v = op.if_contains(key);
  if (!v) throw Mismatch(fmt::format("missing field `{}`", key));
  if (!v->is_string()) throw Mismatch(fmt::format("invalid type: {}, expected a string", kind_text(*v)));
}
}  // namespace

Expected<json::value, CommandError> parse_patch_body(std::string_view text) {
  boost::system::error_code ec;
  std::size_t used = 0;
  json::value body;
  on_parse_stack(text, [&] {
    json::stream_parser p({}, json_read_options());
    // write_some stops after one complete value without an error, so what follows has to be
    // checked by hand.
    used = p.write_some(text.data(), text.size(), ec);
    if (!ec) {
      // Only white space may follow the value.
      std::size_t rest = used;
      while (rest < text.size() && (text[rest] == ' ' || text[rest] == '\t' || text[rest] == '\n' || text[rest] == '\r')) ++rest;
      if (rest < text.size()) {
        ec = json::error::extra_data;
        used = rest;
      } else {
        // Reports a text that ended before its value was complete, an empty one included.
        p.finish(ec);
      }
    }
    if (!ec) body = p.release();
  });
  if (!ec) return body;
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < std::min(used + 1, text.size()); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return unexpected(CommandError{0, fmt::format("{} at line {} column {}", ec.message(), line, column), true});
}

Expected<json::array, CommandError> read_json_patch(const json::value& body) {
  try {
    if (!body.is_array()) throw Mismatch(fmt::format("invalid type: {}, expected a sequence", kind_text(body)));
    for (const auto& e : body.get_array()) {
      if (!e.is_object()) throw Mismatch(fmt::format("invalid type: {}, expected internally tagged enum PatchOperation", kind_text(e)));
      const auto& op = e.get_object();
      const json::value* name = op.if_contains("op");
      if (!name) throw Mismatch("missing field `op`");
      if (!name->is_string()) throw Mismatch(fmt::format("invalid type: {}, expected a string", kind_text(*name)));
      std::string_view n = name->get_string();
      if (n != "add" && n != "remove" && n != "replace" && n != "move" && n != "copy" && n != "test")
        throw Mismatch(fmt::format(
            "unknown variant `{}`, expected one of `add`, `remove`, `replace`, `move`, `copy`, `test`", n));
      need_string(op, "path");
      // Only presence counts here: an explicit null is a valid value.
      if ((n == "add" || n == "replace" || n == "test") && !op.contains("value")) throw Mismatch("missing field `value`");
      if (n == "move" || n == "copy") need_string(op, "from");
    }
  } catch (const Mismatch& m) {
    return unexpected(CommandError{400, std::string("Invalid JSON Patch body: ") + m.what(), false});
  }
  return body.get_array();
}

}  // namespace tessaryn
