#pragma once
// What a command body sees of the shell: the invoke (name, payload, calling
// window, resolver) and the application handle (events, channels, managed
// state). The webview transports and tessaryn-invoke implement these.
#include <boost/asio/awaitable.hpp>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"

namespace tessaryn {

struct TessarynState;
struct MetricsCache;
struct NodeCountCache;
struct TerminalSessions;

using RawPayload = std::vector<std::uint8_t>;
using Payload = std::variant<json::value, RawPayload>;

// The receiving end of one call's answer.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(json::value value) = 0;
  virtual void reject(json::value error) = 0;
};

// Answers a call exactly once: later answers are dropped, and a call whose last
// resolver copy goes away unanswered is rejected with a text that says so.
class Resolver {
 public:
  Resolver() = default;
  Resolver(std::string command, std::shared_ptr<Responder> responder);

  void resolve(json::value value) const;
  void reject(json::value error) const;
  void reject_text(std::string_view message) const { reject(json::string(message)); }
  bool answered() const;
  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A per-call channel that the page created; messages keep their order.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual std::uint64_t id() const = 0;
  // False once the page side is gone.
  virtual bool send(json::value message) = 0;
};
using ChannelPtr = std::shared_ptr<Channel>;

struct AppPaths {
  std::filesystem::path config_dir;  // preferences, window state, store
  std::filesystem::path log_dir;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual void emit_all(std::string_view event, json::value payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, json::value payload) = 0;
  // The channel with this id of a window's page (nullptr when the page is gone).
  virtual ChannelPtr channel(std::string_view window_label, std::uint64_t id) = 0;

  // The four shared state objects, registered by the setup hook.
  std::shared_ptr<TessarynState> state;
  std::shared_ptr<MetricsCache> metrics;
  std::shared_ptr<NodeCountCache> node_counts;
  std::shared_ptr<TerminalSessions> terminals;

  AppPaths paths;
};

struct Invoke {
  std::string command;
  Payload payload;
  std::string window_label;
  Resolver resolver;
  std::shared_ptr<AppHandle> app;
  std::string scope;  // the permission scope the shell resolved, passed on untouched
};

}  // namespace tessaryn
