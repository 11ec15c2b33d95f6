/*
 * Carries a command's answer from any copy of its Resolver to the transport's Responder, and
 * supplies the default behaviour of responders and application handles. All copies share one
 * State, whose answered flag lets the first answer through and drops the rest. When the last copy
 * goes without an answer, the State's destructor rejects the call.
 */
#include "command/invoke.hpp"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/json_read.hpp"
#include "base/logging.hpp"
#include "base/timings.hpp"
#include "command/text_channel.hpp"

namespace tessaryn {

struct Resolver::State {
  std::string command;
  std::shared_ptr<Responder> responder;
  std::atomic<bool> answered{false};

  // Covers a body that returns or is destroyed without answering, so the page's call does not stay
  // pending.
  ~State() {
    if (!answered.load() && responder) {
      logging::error("tessaryn", "command {} ended without an answer", command);
      responder->reject(json::string("command " + command + " ended without an answer"));
    }
  }
};

// A text channel takes the JSON as written; for others it is parsed first. False therefore means
// either unreadable text or a failed send.
bool send_json_text(Channel& channel, std::string json_text) {
  if (auto* text = dynamic_cast<TextChannel*>(&channel)) return text->send_text(std::move(json_text));
  boost::system::error_code ec;
  json::value message = read_json(json_text, ec);
  if (ec) return false;
  return channel.send(std::move(message));
}

Resolver::Resolver(std::string command, std::shared_ptr<Responder> responder)
    : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->responder = std::move(responder);
}

void Resolver::resolve(json::value value) const {
  // exchange sets the flag and reads its old value in one atomic step, so of two threads answering
  // at once only one reaches the responder. A default-constructed Resolver has no state and
  // ignores answers.
  if (!state_ || state_->answered.exchange(true)) return;
  state_->responder->resolve(std::move(value));
}

void Responder::resolve_text(std::string json_text) {
  boost::system::error_code ec;
  json::value v = read_json(json_text, ec);
  json_text = {};
  // Rejects on the responder itself: the Resolver has already marked the call answered and would
  // drop a rejection made through it.
  if (ec) return reject(json::string("the answer is not JSON: " + ec.message()));
  resolve(std::move(v));
}

void Resolver::resolve_text(std::string json_text) const {
  if (!state_ || state_->answered.exchange(true)) return;
  state_->responder->resolve_text(std::move(json_text));
}

void Responder::resolve_string(std::string text) { resolve(json::string(text)); }

void Resolver::resolve_string(std::string text) const {
  if (!state_ || state_->answered.exchange(true)) return;
  state_->responder->resolve_string(std::move(text));
}

void Resolver::reject(json::value error) const {
  if (!state_ || state_->answered.exchange(true)) return;
  state_->responder->reject(std::move(error));
}

bool Resolver::answered() const { return state_ && state_->answered.load(); }

}  // namespace tessaryn

namespace tessaryn {

std::size_t AppHandle::terminal_output_limit() { return timings().terminal_output_limit; }

std::string AppHandle::restart(const std::filesystem::path& executable) {
  std::vector<std::string> args{executable.string()};
  args.insert(args.end(), start_arguments.begin(), start_arguments.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of args, so args must be complete before this loop and
  // stay alive until execv. The null pointer ends the list as execv requires.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The new image starts afresh: no descriptor of this one but the standard
  // streams goes with it (should the exec fail, they all stay open).
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(executable.c_str(), argv.data());
  // execv returns only on failure, so reaching this line means errno holds its reason.
  return std::strerror(errno);
}

}  // namespace tessaryn
