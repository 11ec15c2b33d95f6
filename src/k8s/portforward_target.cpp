/*
 * Turns the texts and JSON around a port-forward start into decisions: which number a text means,
 * which port of a pod carries a name, and whether an access review allows the forward. The
 * functions share no state and send nothing; a caller sends the review built here and hands the
 * answer back to be judged. Members are looked up with a type check, so a missing or oddly typed
 * one reads as absent instead of throwing.
 */
#include "k8s/portforward_target.hpp"

#include <fmt/format.h>

#include "base/log_target.hpp"
#include "base/logging.hpp"

namespace tessaryn {

namespace {

const json::value* member(const json::value& v, std::string_view key) {
  return v.is_object() ? v.get_object().if_contains(key) : nullptr;
}

// A text member; absent when missing, null or of another type.
std::optional<std::string> text_member(const json::value& v, std::string_view key) {
  const json::value* m = member(v, key);
  if (!m || !m->is_string()) return std::nullopt;
  return std::string(m->get_string());
}
}  // namespace

std::optional<std::uint16_t> parse_port_number(std::string_view text) {
  // Only one sign goes: "+80" gives 80, while "++80" fails on the second sign and "+" alone is
  // left empty.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after every digit, so value stays below 655360 and cannot overflow however long the
    // text is.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> find_container_port(const json::value& pod, std::string_view name) {
  const json::value* spec = member(pod, "spec");
  const json::value* containers = spec ? member(*spec, "containers") : nullptr;
  if (!containers || !containers->is_array()) return std::nullopt;
  std::optional<std::uint16_t> found;
  for (const auto& container : containers->get_array()) {
    const json::value* ports = member(container, "ports");
    if (!ports || !ports->is_array()) continue;
    for (const auto& port : ports->get_array()) {
      if (text_member(port, "name").value_or("") != name) continue;
      const json::value* number = member(port, "containerPort");
      // There is no break, so a later match replaces an earlier one: "http" as 8080 and then as
      // 9090 gives 9090. A match whose number is missing or out of range is passed over and keeps
      // the earlier find.
      if (number && number->is_int64() && number->get_int64() >= 0 && number->get_int64() <= 65535)
        found = static_cast<std::uint16_t>(number->get_int64());
    }
  }
  return found;
}

// Kubernetes authorizes a port forward as "create" on the subresource pods/portforward, which the
// review names in two separate members.
json::object port_forward_review(const std::string& ns, const std::string& pod) {
  json::object attributes;
  attributes["namespace"] = ns;
  attributes["verb"] = "create";
  attributes["resource"] = "pods";
  attributes["subresource"] = "portforward";
  attributes["name"] = pod;
  json::object review;
  review["apiVersion"] = "authorization.k8s.io/v1";
  review["kind"] = "SelfSubjectAccessReview";
  review["metadata"] = json::object();
  review["spec"] = json::object{{"resourceAttributes", std::move(attributes)}};
  return review;
}

std::optional<CommandError> port_forward_review_outcome(const json::value& answer, const std::string& ns,
                                                        const std::string& pod) {
  const json::value* status = member(answer, "status");
  if (!status || !status->is_object()) {
    logging::error(log_target::kPortForward, "port-forward permission check returned no status: {}", write_json(answer));
    return CommandError{
        500, fmt::format("Port-forward permission check returned no status for pod '{}' in namespace '{}'.", pod, ns),
        true};
  }
  const json::value* allowed = member(*status, "allowed");
  // Only a literal true allows; a missing or non-boolean member counts as a denial.
  if (allowed && allowed->is_bool() && allowed->get_bool()) return std::nullopt;
  auto reason = text_member(*status, "reason");
  auto evaluation = text_member(*status, "evaluationError");
  std::string message;
  // The reason "no rule" with the evaluation error "timeout" becomes "no rule (timeout)".
  if (reason) message = evaluation ? fmt::format("{} ({})", *reason, *evaluation) : *reason;
  else if (evaluation)
    message = fmt::format("You do not have permission to port-forward pod '{}' in namespace '{}'. ({})", pod, ns,
                          *evaluation);
  else message = fmt::format("You do not have permission to port-forward pod '{}' in namespace '{}'.", pod, ns);
  return CommandError{403, std::move(message), false};
}

}  // namespace tessaryn
