/*
 * Answers SelfSubjectAccessReview requests from the rules kept in rules_. control() appends a rule
 * or clears the list; review() decodes a JSON or protobuf body, walks the rules in the order they
 * were posted and answers with the first match, or with allowed if none fits. Neither method
 * locks, so the caller has to serialize them, as ApiHandler::handle() does with its mutex.
 */
#include "fakes/apiserver/access_review.hpp"

#include <string_view>

#include "base/json_read.hpp"
#include "fakes/apiserver/protobuf.hpp"

namespace tessaryn::fakes {

namespace {
// A missing key and a value that is no string both give nullopt, which in a rule means any.
std::optional<std::string> text(const json::object& o, const char* key) {
  auto* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

// A protobuf SelfSubjectAccessReview as JSON.
std::optional<json::object> review_from_protobuf(std::string_view body) {
  auto envelope = PbMessage::envelope(body);
  if (!envelope) return std::nullopt;
  // Field 2 of the review is its spec, and field 1 of the spec its resourceAttributes. The numbers
  // below are those of the ResourceAttributes message.
  PbMessage ra = PbMessage(envelope->raw).message(2).message(1);
  json::object attributes;
  const std::pair<int, const char*> names[] = {{1, "namespace"}, {2, "verb"}, {3, "group"}, {4, "version"},
                                                {5, "resource"}, {6, "subresource"}, {7, "name"}};
  for (const auto& [number, name] : names)
    if (auto v = ra.text(number)) attributes[name] = *v;
  return json::object{{"spec", json::object{{"resourceAttributes", std::move(attributes)}}}};
}

// An attribute the request lacks counts as "". A rule with subresource "" therefore matches a
// request without one but not "log", while a rule that leaves subresource out matches both.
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
  // Stays empty when the request has no resourceAttributes; a rule then matches if its attribute
  // fields are absent or "".
  json::object attributes;
  if (auto* spec = answer.if_contains("spec"); spec && spec->is_object())
    if (auto* ra = spec->get_object().if_contains("resourceAttributes"); ra && ra->is_object())
      attributes = ra->get_object();
  answer["metadata"] = json::object{{"creationTimestamp", nullptr}};
  // The group and version of the request are not compared, so a rule for a resource holds in every
  // API group.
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
  // Positional: the values must follow the order in which Rule declares its members.
  Rule rule{text(o, "user"), text(o, "namespace"), text(o, "verb"), text(o, "resource"), text(o, "subresource"),
            text(o, "name"), {}, false};
  auto* allowed = o.if_contains("allowed");
  // Set in every rule, and false for anything but a literal true. The keys below are copied as
  // posted, and only if present.
  rule.status["allowed"] = allowed && allowed->is_bool() && allowed->get_bool();
  for (const char* key : {"denied", "reason", "evaluationError"})
    if (auto* v = o.if_contains(key)) rule.status[key] = *v;
  if (auto* n = o.if_contains("noStatus"); n && n->is_bool()) rule.no_status = n->get_bool();
  rules_.push_back(std::move(rule));
  return json_reply(json::object{});
}

}  // namespace tessaryn::fakes
