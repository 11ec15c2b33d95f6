#pragma once
// What the server does to every Secret it stores: stringData is encoded into
// data and dropped, and an immutable Secret keeps its data.
#include <optional>

#include "base/json.hpp"
#include "fakes/apiserver/api.hpp"

namespace tessaryn::fakes {

// `before` is the stored Secret on an update, null on a create. A refusal
// comes back as the reply to send.
std::optional<Reply> apply_secret_rules(const json::object* before, json::object& after);

}  // namespace tessaryn::fakes
