#pragma once
// Errors the UI saw, sent to the web service with the user's cluster names
// taken out of explorer addresses and secrets masked.
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "command/invoke.hpp"

namespace tessaryn {

// Every explorer address under one of the origins, "{origin}/explore/a/b/c/d/e",
// becomes "{origin}/explore/{contexts}/b/{context}/{namespace}/{name}"; the
// last segment ends before "/" or ":" (a stack frame's line and column stay).
std::string anonymize_explore_urls(std::string_view text, const std::vector<std::string>& origins);

// Whether a message is one the UI reports but the service should not get.
bool is_filtered_error(std::string_view message);

boost::asio::awaitable<void> cmd_track_error(Invoke inv);

}  // namespace tessaryn
