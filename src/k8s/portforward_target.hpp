#pragma once
// Which pod port a forward reaches, and whether the user may forward it: the
// pieces of a start that read the UI's texts and the cluster's answers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "command/command_error.hpp"

namespace tessaryn {

// A decimal port: an optional single '+', then digits (leading zeros
// allowed), at most 65535; anything else is no number.
std::optional<std::uint16_t> parse_port_number(std::string_view text);

// The containerPort of the last port over spec.containers whose name equals
// `name` byte for byte (an unnamed port has the empty name).
std::optional<std::uint16_t> find_container_port(const json::value& pod, std::string_view name);

// The SelfSubjectAccessReview asking whether the pod may be port-forwarded.
json::object port_forward_review(const std::string& ns, const std::string& pod);

// What the review's answer decides: nothing when allowed, else the rejection.
std::optional<CommandError> port_forward_review_outcome(const json::value& answer, const std::string& ns,
                                                        const std::string& pod);

}  // namespace tessaryn
