#include "fakes/apiserver/access_review.hpp"

#include <cstdint>
#include <map>
#include <string_view>

#include "base/json_read.hpp"

namespace tessaryn::fakes {

namespace {
std::optional<std::string> text(const json::object& o, const char* key) {
  auto* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

// The length-delimited fields of one protobuf message by number (later ones win).
std::map<int, std::string_view> pb_fields(std::string_view m) {
  std::map<int, std::string_view> out;
  auto varint = [&](std::uint64_t& v) {
    v = 0;
    for (int shift = 0; !m.empty() && shift < 64; shift += 7) {
      auto b = static_cast<unsigned char>(m.front());
      m.remove_prefix(1);
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  };
  std::uint64_t key, v;
  while (!m.empty() && varint(key)) {
    int wire = static_cast<int>(key & 7);
    if (wire == 0) {
      if (!varint(v)) break;
    } else if (wire == 2) {
      if (!varint(v) || v > m.size()) break;
      out[static_cast<int>(key >> 3)] = m.substr(0, v);
      m.remove_prefix(v);
    } else if (wire == 1 || wire == 5) {
      std::size_t n = wire == 1 ? 8 : 4;
      if (n > m.size()) break;
      m.remove_prefix(n);
    } else {
      break;
    }
  }
  return out;
}

// A protobuf SelfSubjectAccessReview ("k8s\0" and the Unknown envelope) as JSON.
std::optional<json::object> review_from_protobuf(std::string_view body) {
  if (!body.starts_with(std::string_view("k8s\0", 4))) return std::nullopt;
  auto envelope = pb_fields(body.substr(4));
  auto spec = pb_fields(pb_fields(envelope[2])[2]);
  auto ra = pb_fields(spec[1]);
  json::object attributes;
  const std::pair<int, const char*> names[] = {{1, "namespace"}, {2, "verb"}, {3, "group"}, {4, "version"},
                                                {5, "resource"}, {6, "subresource"}, {7, "name"}};
  for (const auto& [number, name] : names)
    if (ra.contains(number)) attributes[name] = std::string(ra[number]);
  return json::object{{"spec", json::object{{"resourceAttributes", std::move(attributes)}}}};
}

bool matches(const std::optional<std::string>& want, const std::optional<std::string>& got) {
  return !want || want == got.value_or("");
}
}  // namespace

Reply AccessReviews::review(const std::string& user, const std::string& body) const {
  boost::system::error_code ec;
  json::value v = read_json(body, ec);
  if (ec) {
    // kubectl sends its review as protobuf and does not try JSON after a 415.
    auto decoded = review_from_protobuf(body);
    if (!decoded) return status_reply(415, "the body is neither JSON nor protobuf");
    v = std::move(*decoded);
  }
  if (!v.is_object()) return status_reply(400, "the body is no SelfSubjectAccessReview");
  json::object answer = v.get_object();
  // Typed clients may leave the type out of the body.
  answer["apiVersion"] = "authorization.k8s.io/v1";
  answer["kind"] = "SelfSubjectAccessReview";
  json::object attributes;
  if (auto* spec = answer.if_contains("spec"); spec && spec->is_object())
    if (auto* ra = spec->get_object().if_contains("resourceAttributes"); ra && ra->is_object())
      attributes = ra->get_object();
  answer["metadata"] = json::object{{"creationTimestamp", nullptr}};
  for (const auto& rule : rules_) {
    if (!matches(rule.user, user) || !matches(rule.ns, text(attributes, "namespace")) ||
        !matches(rule.verb, text(attributes, "verb")) || !matches(rule.resource, text(attributes, "resource")) ||
        !matches(rule.subresource, text(attributes, "subresource")) || !matches(rule.name, text(attributes, "name")))
      continue;
    if (!rule.no_status) answer["status"] = rule.status;
    return json_reply(answer);
  }
  answer["status"] = json::object{{"allowed", true}};
  return json_reply(answer);
}

Reply AccessReviews::control(const std::string& method, const std::string& body) {
  if (method == "DELETE") {
    rules_.clear();
    return json_reply(json::object{});
  }
  if (method != "POST") return status_reply(405, "POST or DELETE");
  auto o = read_json(body).as_object();
  Rule rule{text(o, "user"), text(o, "namespace"), text(o, "verb"), text(o, "resource"), text(o, "subresource"),
            text(o, "name"), {}, false};
  auto* allowed = o.if_contains("allowed");
  rule.status["allowed"] = allowed && allowed->is_bool() && allowed->get_bool();
  for (const char* key : {"denied", "reason", "evaluationError"})
    if (auto* v = o.if_contains(key)) rule.status[key] = *v;
  if (auto* n = o.if_contains("noStatus"); n && n->is_bool()) rule.no_status = n->get_bool();
  rules_.push_back(std::move(rule));
  return json_reply(json::object{});
}

}  // namespace tessaryn::fakes
