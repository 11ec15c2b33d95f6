#pragma once
// Sign-in runs: the tool of a context's sign-in method as a child process, its
// redacted output streamed to the UI, cancellable, and the contexts that share
// the login reconnected afterwards.
#include <boost/asio/awaitable.hpp>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/expected.hpp"
#include "base/guarded.hpp"
#include "command/command_error.hpp"
#include "command/invoke.hpp"

namespace tessaryn {

struct SignInOutcome {
  bool cancelled = false;
  std::vector<std::string> contexts;  // when completed
};
json::value sign_in_outcome_to_json(const SignInOutcome& o);

// The last 20 lines sent of one output stream.
struct OutputTail {
  Guarded<std::deque<std::string>> lines;
};
std::vector<std::string> take_output_tail(OutputTail& tail);

void send_sign_in_output(Channel& channel, const std::string& line);

// Rebuilds the client of the signed-in context after its cache entries were dropped.
using Reconnect = std::function<boost::asio::awaitable<std::optional<CommandError>>(const std::string& context)>;

boost::asio::awaitable<Expected<SignInOutcome, CommandError>> run_sign_in(TessarynState& state, const std::string& id,
                                                                          const std::string& context, ChannelPtr channel,
                                                                          const Reconnect& reconnect);

boost::asio::awaitable<void> cmd_start_sign_in(Invoke inv);
boost::asio::awaitable<void> cmd_start_sign_in_terminal(Invoke inv);

// The contexts of the loaded locations whose sign-in key equals key, in order (first definitions only).
std::vector<std::string> contexts_with_sign_in_key(TessarynState& state, const std::string& key);

}  // namespace tessaryn
