/*
 * Converts a session's kind to JSON and back, so that parse_session_kind reads whatever
 * session_kind_json writes into an equal value.
 */
#include "terminal/session_kind.hpp"

#include <stdexcept>

namespace tessaryn::terminal {

SessionKind parse_session_kind(const json::value& v) {
  if (v.is_string()) {
    if (v.get_string() == "Local") return {};
    throw std::invalid_argument("unknown variant `" + std::string(v.get_string()) + "`, expected `Local` or `Cluster`");
  }
  const auto* o = v.if_object();
  // Exactly one key is required, so begin() below has an element to refer to and two variants at
  // once are refused.
  if (!o || o->size() != 1) throw std::invalid_argument("expected `Local` or an object with the single key `Cluster`");
  const auto& [key, body] = *o->begin();
  // The object form {"Local":null} counts the same as the plain text "Local".
  if (key == "Local" && body.is_null()) return {};
  if (key != "Cluster") throw std::invalid_argument("unknown variant `" + std::string(key) + "`, expected `Local` or `Cluster`");
  const auto* fields = body.if_object();
  if (!fields) throw std::invalid_argument("invalid type for `Cluster`, expected struct variant");
  // Other keys beside context are ignored, and an empty context is kept as a cluster session, not
  // turned into Local.
  const json::value* context = fields->if_contains("context");
  if (!context) throw std::invalid_argument("missing field `context`");
  if (!context->is_string()) throw std::invalid_argument("invalid type for `context`, expected a string");
  return {std::string(context->get_string())};
}

json::value session_kind_json(const SessionKind& kind) {
  if (!kind.cluster_context) return "Local";
  return json::object{{"Cluster", json::object{{"context", *kind.cluster_context}}}};
}

}  // namespace tessaryn::terminal
