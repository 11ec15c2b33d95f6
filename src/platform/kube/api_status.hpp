#pragma once
// The Status object an API server sends with an error answer, read from the
// whole body or from as much of it as was read: a body cut short still gives
// the members that came before the cut, and the message up to it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn::kube {

struct StatusBody {
  std::string message;
  bool message_cut = false;  // the body ended inside the message
  std::optional<std::string> reason;
  std::optional<std::int64_t> code;
  // details.kind and details.name: what the answer is about ("namespaces",
  // "shop" when the namespace of a request does not exist).
  std::string details_kind;
  std::string details_name;
};

// nullopt when the body is no JSON object with "kind": "Status" at its top
// level, or (complete or not) is malformed before it ends.
std::optional<StatusBody> read_status(std::string_view body, bool complete);

}  // namespace tessaryn::kube
