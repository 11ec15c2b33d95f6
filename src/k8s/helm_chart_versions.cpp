/*
 * Parses helm's search output and copies three fields of each entry, keeping those of the wanted
 * chart. Syntax errors come from the parser with its own error, while wrong shapes are thrown as
 * Mismatch and turned into an error placed at the end of the text.
 */
#include "k8s/helm_chart_versions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "command/args.hpp"
#include "k8s/patch_body.hpp"

namespace tessaryn {

namespace {
// Used only inside this reader: read_chart_versions catches it, so callers see an error value and
// no exception.
struct Mismatch : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A mismatch is found once the whole text is read: it is placed at its end.
CommandError at_end(std::string_view text, std::string_view reason) {
  std::size_t last = text.find_last_not_of(" \t\r\n");
  std::size_t end = last == std::string_view::npos ? 0 : last + 1;
  std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + end, '\n'));
  std::size_t line_start = text.rfind('\n', end == 0 ? 0 : end - 1);
  std::size_t column = line_start == std::string_view::npos || line == 1 ? end : end - line_start - 1;
  return {0, fmt::format("{} at line {} column {}", reason, line, column), true};
}

// An optional field may be absent or null and gives null both times. A required one that is null
// is reported as a wrong type, not as missing.
json::value text_field(const json::object& entry, std::string_view key, bool required) {
  const json::value* v = entry.if_contains(key);
  if (!v || (!required && v->is_null())) {
    if (required) throw Mismatch(fmt::format("missing field `{}`", key));
    return nullptr;
  }
  if (!v->is_string())
    throw Mismatch(fmt::format("invalid type: {}, expected a string", args_detail::describe(*v)));
  return *v;
}
}  // namespace

Expected<json::array, CommandError> read_chart_versions(std::string_view output, std::string_view chart_name) {
  auto doc = parse_patch_body(output);
  if (!doc) return unexpected(std::move(doc.error()));
  std::string suffix = "/" + std::string(chart_name);
  json::array kept;
  try {
    if (!doc->is_array())
      throw Mismatch(fmt::format("invalid type: {}, expected a sequence", args_detail::describe(*doc)));
    for (const auto& e : doc->get_array()) {
      if (!e.is_object())
        throw Mismatch(fmt::format("invalid type: {}, expected struct ChartVersion", args_detail::describe(e)));
      const auto& entry = e.get_object();
      json::object version;
      version["name"] = text_field(entry, "name", true);
      version["version"] = text_field(entry, "version", true);
      version["app_version"] = text_field(entry, "app_version", false);
      // The slash in the suffix makes the whole last part match: for "nginx", "repo/nginx" stays
      // and "repo/my-nginx" goes. The fields are read before this test, so a malformed entry fails
      // the list even if its name would not match.
      if (version["name"].get_string().ends_with(suffix)) kept.push_back(std::move(version));
    }
  } catch (const Mismatch& m) {
    return unexpected(at_end(output, m.what()));
  }
  return kept;
}

}  // namespace tessaryn
