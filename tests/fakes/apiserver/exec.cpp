/*
 * Runs pod exec and attach requests as local processes and carries their streams over a WebSocket;
 * it also serves the ephemeralcontainers subresource. route() selects by path, and stream() makes
 * the checks that can still be answered with a plain HTTP status, then leaves a coroutine in the
 * reply for after the upgrade. That coroutine starts or finds a process and hands it to
 * relay_session(), which sends output while client_input() takes input, the two sharing a Relay.
 * Attach clients of one container share one process through main_, and its exit is written into
 * the pod's status by container_exited().
 */
#include "fakes/apiserver/exec.hpp"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <ctime>

#include "base/json_read.hpp"
#include "base/text.hpp"
#include "fakes/apiserver/exec_process.hpp"
#include "fakes/apiserver/json_fields.hpp"
#include "fakes/apiserver/patch.hpp"
#include "platform/net/encode.hpp"

namespace tessaryn::fakes {

namespace asio = boost::asio;

namespace {
// Makes an awaited operation return its error code as a value instead of throwing, so the loops
// below end by plain checks.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
// The first byte of each WebSocket message names its channel. kClose belongs to v5 alone, and the
// byte after it names the channel being closed.
constexpr unsigned char kStdin = 0, kStdout = 1, kStderr = 2, kError = 3, kResize = 4, kClose = 255;

// UTC in whole seconds, the form Kubernetes uses for timestamps. The text takes 20 characters, so
// the buffer has room to spare. gmtime_r fills a local tm and not the static one that gmtime
// shares between threads.
std::string now_text() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// A missing field and one of another type both read as false, so the string "true" does not count.
bool flag(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v && v->is_bool() && v->get_bool();
}

// Null stands for both a missing field and one that is not an array, so callers need one check.
// The pointer leads into o and holds only while that field stays in place.
json::array* array_at(json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v && v->is_array() ? &v->get_array() : nullptr;
}

const json::object* object_at(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v && v->is_object() ? &v->get_object() : nullptr;
}

// Reports the container as running from this moment though no process exists yet; stream() starts
// one at the first attach.
json::object running_status(const json::object& container) {
  return {{"name", string_field(container, "name")},
          {"image", string_field(container, "image")},
          {"imageID", ""},
          {"ready", true},
          {"started", true},
          {"restartCount", 0},
          {"state", json::object{{"running", json::object{{"startedAt", now_text()}}}}}};
}

// The query's values, repeated keys kept in order (exec sends one "command" per word).
std::multimap<std::string, std::string> query_values(std::string_view target) {
  // A multimap keeps equal keys in the order they were inserted, which stream() needs to rebuild
  // the command line.
  std::multimap<std::string, std::string> out;
  auto q = target.find('?');
  if (q == std::string_view::npos) return out;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view item = rest.substr(0, amp);
    // An item without "=" becomes a key with an empty value, so a bare "stdin" is present but
    // query_flag() reads it as false.
    auto eq = item.find('=');
    std::string key(item.substr(0, eq)), value(eq == std::string_view::npos ? "" : item.substr(eq + 1));
    // Plus signs must turn into spaces before the percent decoding. "a+b%2Bc" gives "a b+c"; in
    // the other order the encoded plus would become a space too.
    for (auto* s : {&key, &value})
      for (auto& c : *s)
        if (c == '+') c = ' ';
    out.emplace(net::percent_decode(key), net::percent_decode(value));
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return out;
}

bool query_flag(const std::multimap<std::string, std::string>& q, const std::string& key) {
  auto it = q.find(key);
  return it != q.end() && (it->second == "true" || it->second == "1");
}

// A missing header reads as an empty string, which stream() takes to mean that no upgrade was
// asked for.
std::string header(const Incoming& in, const std::string& name) {
  auto it = in.headers.find(name);
  return it == in.headers.end() ? std::string() : it->second;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The container of the pod by name (regular, init or ephemeral), with its kind.
const json::object* find_container(const json::object& pod, const std::string& name, bool* ephemeral = nullptr) {
  const json::object* spec = object_at(pod, "spec");
  if (!spec) return nullptr;
  for (const char* key : {"containers", "initContainers", "ephemeralContainers"}) {
    auto* list = spec->if_contains(key);
    if (!list || !list->is_array()) continue;
    for (const auto& c : list->get_array())
      if (c.is_object() && string_field(c.get_object(), "name") == name) {
        // Written only on a match, so the caller has to give it a starting value.
        if (ephemeral) *ephemeral = std::string_view(key) == "ephemeralContainers";
        return &c.get_object();
      }
  }
  return nullptr;
}

// The annotation wins over the first container of the spec. Its name is not checked here; stream()
// looks it up and answers 400 when the pod has no such container.
std::string default_container(const json::object& pod) {
  if (auto* meta = object_at(pod, "metadata"))
    if (auto* ann = object_at(*meta, "annotations"))
      if (auto name = string_field(*ann, "kubectl.kubernetes.io/default-container"); !name.empty()) return name;
  if (auto* spec = object_at(pod, "spec"))
    if (auto* list = spec->if_contains("containers"); list && list->is_array() && !list->get_array().empty() &&
                                                      list->get_array()[0].is_object())
      return string_field(list->get_array()[0].get_object(), "name");
  return {};
}

// The channel is added as a counted character, since kStdin is a zero byte that would end a C
// string. frame(kStdout, "hi") is three bytes: 1, 'h', 'i'.
std::string frame(unsigned char channel, std::string_view data) {
  std::string m(1, static_cast<char>(channel));
  m.append(data);
  return m;
}

// What the error channel carries when the process has ended.
std::string exit_status(int code, const std::vector<std::string>& argv) {
  // A failure carries its code as text under details.causes with the reason ExitCode, where
  // kubectl looks for it to exit with the same code. Code 3 gives the message "3" there.
  if (code == 0) return write_json(json::object{{"metadata", json::object{}}, {"status", "Success"}});
  return write_json(json::object{
      {"metadata", json::object{}},
      {"status", "Failure"},
      {"message", fmt::format("command terminated with non-zero exit code: error executing command [{}], exit code {}",
                              fmt::join(argv, " "), code)},
      {"reason", "NonZeroExitCode"},
      {"details", json::object{{"causes", json::array{json::object{{"reason", "ExitCode"},
                                                                   {"message", std::to_string(code)}}}}}}});
}

// For cases with no exit code to pass on, such as a process that failed to start; InternalError
// keeps the client from reading it as the command's own result.
std::string failure_status(const std::string& message) {
  return write_json(json::object{{"metadata", json::object{}},
                                 {"status", "Failure"},
                                 {"message", message},
                                 {"reason", "InternalError"},
                                 {"code", 500}});
}

using OutChannel = asio::experimental::channel<void(boost::system::error_code, int, std::string)>;

// Copies one output of the process into the channel; -1 marks its end.
asio::awaitable<void> pump(asio::posix::stream_descriptor& from, int channel, OutChannel& to) {
  // Both parameters are references, so the session has to keep the process and the channel until
  // it has counted this pump's end marker.
  std::string buf(32 * 1024, '\0');
  for (;;) {
    auto [ec, n] = co_await from.async_read_some(asio::buffer(buf), tuple_awaitable);
    // End of output, a read error and a cancel from stop_reading() are treated alike: each leads
    // to the end marker below.
    if (ec || n == 0) break;
    // Waits once the channel is full, so a slow client slows the reading instead of letting output
    // pile up in memory.
    auto [sec] = co_await to.async_send(boost::system::error_code{}, channel, buf.substr(0, n), tuple_awaitable);
    if (sec) co_return;
  }
  // The marker takes the same channel as the data, so it arrives behind the last piece of this
  // output.
  co_await to.async_send(boost::system::error_code{}, -1, std::string(), tuple_awaitable);
}

// State shared by relay_session() and client_input(). Whichever side ends first sets its flag,
// finished or client_gone, and the other acts on it. The timer is set never to expire; cancelling
// it is the signal that input_done has become true.
struct Relay {
  bool client_gone = false;
  bool finished = false;
  bool input_done = false;
  asio::steady_timer input_ended;
  explicit Relay(const asio::any_io_executor& ex) : input_ended(ex, std::chrono::steady_clock::time_point::max()) {}
};

// The cancelled reads fail, so the pumps send their end markers and the receive loop in
// relay_session() can finish. errors() is null when the process has no separate error stream.
void stop_reading(LocalProcess& p) {
  boost::system::error_code ignored;
  p.output().cancel(ignored);
  if (auto* e = p.errors()) e->cancel(ignored);
}

// The client's messages: input, terminal size and (v5) the end of input.
asio::awaitable<void> client_input(WsChannel& ws, std::shared_ptr<LocalProcess> p, bool v5, bool take_input,
                                   std::shared_ptr<Relay> relay) {
  bool input_open = take_input;
  for (;;) {
    auto msg = co_await ws.read();
    if (!msg) break;
    // Without a first byte there is no channel to read, and msg->data[0] below needs one.
    if (msg->data.empty()) continue;
    auto channel = static_cast<unsigned char>(msg->data[0]);
    std::string_view data = std::string_view(msg->data).substr(1);
    if (channel == kStdin && input_open && !data.empty() && !p->exit_code()) {
      // Waiting for the write keeps the input in order and holds the client back when the process
      // reads slowly. A failed write is ignored; the loop goes on until the client leaves.
      co_await asio::async_write(p->input(), asio::buffer(data), tuple_awaitable);
    } else if (channel == kResize) {
      json::error_code ec;
      auto size = read_json(data, ec);
      if (!ec && size.is_object()) {
        // A missing or non-numeric dimension becomes 0, and a size with a 0 in it is ignored:
        // {"Width":80} alone leaves the terminal as it is.
        auto dim = [&](const char* key) -> unsigned short {
          auto* v = size.get_object().if_contains(key);
          return v && v->is_number() ? static_cast<unsigned short>(v->to_number<double>()) : 0;
        };
        if (dim("Width") && dim("Height")) p->resize(dim("Width"), dim("Height"));
      }
    } else if (channel == kClose && v5 && !data.empty() && static_cast<unsigned char>(data[0]) == kStdin && input_open) {
      // Reached by the two bytes 255, 0. Clearing the flag first drops later input and makes a
      // second close do nothing. A v4 client has no such message, so its input stays open.
      input_open = false;
      p->close_input();
    }
  }
  // The flag is set before the cancel because the waiting session checks it again on waking.
  relay->input_done = true;
  relay->input_ended.cancel();
  // If the output has already finished, the session is closing the socket itself and this end is
  // expected. Otherwise the client left first, and the pumps must be stopped or the session would
  // wait for output nobody reads.
  if (!relay->finished) {
    relay->client_gone = true;
    stop_reading(*p);
  }
}

// Carries the process's output to the client until it ends, then the exit
// status; returns when the client is gone too. stdin_once: the process is
// hung up when its client leaves (attach); exec kills what the client left.
asio::awaitable<void> relay_session(WsChannel& ws, std::shared_ptr<LocalProcess> p, bool v5, bool take_input,
                                    bool attach, bool stdin_once, std::vector<std::string> argv) {
  auto ex = co_await asio::this_coro::executor;
  auto relay = std::make_shared<Relay>(ex);
  // Without stdin an exec'd command such as cat must see end of input at once, or it would never
  // end. An attached process keeps its input open, as other clients may be using it.
  if (!take_input && !attach) p->close_input();
  // Runs on its own but uses ws by reference, so this function must not return before input_done
  // is set; the wait at its end sees to that.
  asio::co_spawn(ex, client_input(ws, p, v5, take_input, relay), asio::detached);
  // Holds up to 16 pieces between the pumps and the socket.
  OutChannel out(ex, 16);
  int pumps = 0;
  asio::co_spawn(ex, pump(p->output(), kStdout, out), asio::detached);
  ++pumps;
  // pumps counts the end markers still to come: two when errors have their own stream, otherwise
  // one.
  if (auto* e = p->errors()) {
    asio::co_spawn(ex, pump(*e, kStderr, out), asio::detached);
    ++pumps;
  }
  bool writable = true;
  while (pumps > 0) {
    auto [ec, channel, data] = co_await out.async_receive(tuple_awaitable);
    if (ec) break;
    if (channel < 0) {
      --pumps;
      continue;
    }
    // After a failed write the loop keeps receiving but drops the data, because the pumps still
    // have to deliver their end markers.
    if (writable && !co_await ws.write(frame(static_cast<unsigned char>(channel), data))) {
      writable = false;
      stop_reading(*p);
    }
  }
  // Must come before the close below, or client_input() would take the closed socket for a client
  // that left.
  relay->finished = true;
  if (!relay->client_gone && writable) {
    // Output can end before the process does, and exit_code() has no value until then. The status
    // goes out after the last output, as clients read it as the end of the session.
    co_await p->wait_exit();
    co_await ws.write(frame(kError, exit_status(*p->exit_code(), argv)));
    co_await ws.close();
  } else if (attach) {
    // An attached process outlives its client unless stdinOnce is set, so that others can attach
    // later.
    if (stdin_once) p->hang_up();
  } else {
    // An exec'd process belongs to this session alone, so nobody else could still be using it.
    p->kill();
  }
  while (!relay->input_done) co_await relay->input_ended.async_wait(tuple_awaitable);
}
}  // namespace

// An empty phase counts as none.
bool has_phase(const json::object& pod) {
  const json::object* status = object_at(pod, "status");
  return status && !string_field(*status, "phase").empty();
}

// Lists just the regular containers, and a pod without a spec gets an empty list.
// container_exited() later finds its container by name in these entries.
json::object running_pod_status(const json::object& pod) {
  json::array statuses;
  if (auto* spec = object_at(pod, "spec"))
    if (auto* list = spec->if_contains("containers"); list && list->is_array())
      for (const auto& c : list->get_array())
        if (c.is_object()) statuses.push_back(running_status(c.get_object()));
  json::array conditions;
  for (const char* type : {"Initialized", "Ready", "ContainersReady", "PodScheduled"})
    conditions.push_back(json::object{{"type", type}, {"status", "True"}, {"lastTransitionTime", now_text()}});
  return {{"phase", "Running"},           {"conditions", std::move(conditions)},
          {"hostIP", "127.0.0.1"},        {"podIP", "127.0.0.1"},
          {"startTime", now_text()},      {"containerStatuses", std::move(statuses)}};
}

// Joins command and args as a pod spec does. The image's own entry point is not looked up, so a
// container that names neither gets a shell.
std::vector<std::string> main_command(const json::object& container) {
  std::vector<std::string> argv;
  for (const char* key : {"command", "args"})
    if (auto* list = container.if_contains(key); list && list->is_array())
      for (const auto& w : list->get_array())
        if (w.is_string()) argv.emplace_back(w.get_string());
  if (!argv.empty() && (argv[0] == "nsenter" || argv[0].ends_with("/nsenter"))) {
    // The host's namespaces are ours already: what nsenter would run runs as it is.
    std::size_t i = 1;
    // Skips the options and, for -t and --target, the value after them. "nsenter -t 1 -m -u sh -c
    // ls" moves i from 1 to 3, 4 and 5, leaving "sh -c ls". "--target=1" is a single word and
    // counts as one.
    while (i < argv.size() && argv[i].starts_with("-")) {
      bool takes_value = argv[i] == "-t" || argv[i] == "--target";
      i += takes_value ? 2 : 1;
    }
    // The limit matters when -t is the last word: i is then 3 with two words in argv. An nsenter
    // without a command leaves argv empty and gets the shell below.
    argv.erase(argv.begin(), argv.begin() + static_cast<std::ptrdiff_t>(std::min(i, argv.size())));
  }
  if (argv.empty()) argv.emplace_back("sh");
  return argv;
}

std::optional<Reply> ExecContainers::route(const std::string& method, const std::string& path, const Incoming& in) {
  // "/api/v1/namespaces/default/pods/web/exec" splits into seven segments, with the namespace at
  // 3, the pod at 5 and the verb at 6. An empty result means the request is not one of these, so
  // the caller can handle it elsewhere.
  auto segs = split_path(path);
  // api v1 namespaces NS pods NAME VERB
  if (segs.size() != 7 || segs[0] != "api" || segs[1] != "v1" || segs[2] != "namespaces" || segs[4] != "pods")
    return std::nullopt;
  const std::string& verb = segs[6];
  if (verb == "exec" || verb == "attach") {
    if (method != "GET" && method != "POST") return status_reply(405, fmt::format("{} is not supported on pods/{}", method, verb));
    return stream(segs[3], segs[5], verb, in);
  }
  if (verb == "ephemeralcontainers") {
    if (method == "PATCH") return patch_ephemeral(segs[3], segs[5], in);
    if (method == "GET") {
      // The dereference requires core v1 pods to be in the catalogue, here and in the other
      // methods that look the type up.
      const json::object* pod = api_.store_.get(*api_.catalogue_.by_plural("", "v1", "pods"), segs[3], segs[5]);
      if (!pod) return status_reply(404, fmt::format("pods \"{}\" not found", segs[5]), segs[5], "pods");
      return json_reply(*pod);
    }
    return status_reply(405, fmt::format("{} is not supported on pods/ephemeralcontainers", method));
  }
  return std::nullopt;
}

// Refusals belong here, before the reply is returned: once the connection is upgraded, an error
// can only travel on the error channel.
Reply ExecContainers::stream(const std::string& ns, const std::string& pod_name, const std::string& verb,
                             const Incoming& in) {
  std::string upgrade = lower(header(in, "upgrade"));
  if (upgrade.find("spdy") != std::string::npos)
    return status_reply(400, "this server serves exec and attach over WebSocket only (v5.channel.k8s.io, "
                             "v4.channel.k8s.io); a SPDY upgrade is not served");
  // Points into the store and is used within this call only; the coroutines below get copies of
  // what they need.
  const json::object* pod = api_.store_.get(*api_.catalogue_.by_plural("", "v1", "pods"), ns, pod_name);
  if (!pod) return status_reply(404, fmt::format("pods \"{}\" not found", pod_name), pod_name, "pods");
  auto query = query_values(in.target);
  std::string container;
  if (auto it = query.find("container"); it != query.end()) container = it->second;
  // An empty container parameter is treated like a missing one.
  if (container.empty()) container = default_container(*pod);
  bool ephemeral = false;
  const json::object* spec = find_container(*pod, container, &ephemeral);
  if (!spec) return status_reply(400, fmt::format("container {} is not valid for pod {}", container, pod_name));
  std::string phase;
  if (auto* status = object_at(*pod, "status")) phase = string_field(*status, "phase");
  // A pod without a phase passes; just the two final phases refuse a session.
  if (phase == "Succeeded" || phase == "Failed")
    return status_reply(400, fmt::format("cannot {} a container in a completed pod; current phase is {}", verb, phase));

  std::string offered = header(in, "sec-websocket-protocol");
  std::string protocol;
  // The order here is the server's preference, so v5 is chosen even if the client lists v4 first.
  for (const char* p : {"v5.channel.k8s.io", "v4.channel.k8s.io"})
    if (offered.find(p) != std::string::npos) {
      protocol = p;
      break;
    }
  if (!upgrade.empty() && protocol.empty())
    return status_reply(400, fmt::format("none of the offered subprotocols ({}) is served: use v5.channel.k8s.io or "
                                         "v4.channel.k8s.io", offered));
  bool v5 = protocol == "v5.channel.k8s.io";
  bool take_input = query_flag(query, "stdin");

  Reply reply;
  reply.upgrade = std::make_shared<Upgrade>();
  reply.upgrade->subprotocol = protocol;
  if (verb == "exec") {
    std::vector<std::string> argv;
    // Each repeated parameter is one word, in query order: "command=ls&command=-l" runs ls with
    // -l, and no shell splits or expands the words.
    for (auto [it, end] = query.equal_range("command"); it != end; ++it) argv.push_back(it->second);
    if (argv.empty()) return status_reply(400, "you must specify at least 1 command");
    bool tty = query_flag(query, "tty");
    // Captures by value because it runs after this function has returned. A lambda coroutine reads
    // its captures from the closure, so the Upgrade must live until the session ends.
    reply.upgrade->run = [argv, tty, v5, take_input](WsChannel& ws) -> asio::awaitable<void> {
      auto ex = co_await asio::this_coro::executor;
      std::shared_ptr<LocalProcess> p;
      std::string error;
      // co_await is not allowed inside a catch block, so the message is kept and sent after it.
      try {
        p = LocalProcess::start(ex, argv, tty);
      } catch (const std::exception& e) {
        error = e.what();
      }
      if (!p) {
        co_await ws.write(frame(kError, failure_status(fmt::format("failed to start {}: {}", argv[0], error))));
        co_await ws.close();
        co_return;
      }
      co_await relay_session(ws, p, v5, take_input, false, false, argv);
    };
    return reply;
  }

  // attach: the container's main process, started on first use.
  std::string key = ns + "/" + pod_name + "/" + container;
  auto argv = main_command(*spec);
  // Taken from the container and not from the query, since the one process serves each client that
  // attaches.
  bool tty = flag(*spec, "tty");
  bool stdin_once = flag(*spec, "stdinOnce");
  reply.upgrade->run = [this, key, ns, pod_name, container, argv, tty, stdin_once, v5,
                        take_input](WsChannel& ws) -> asio::awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    // A live process is joined, not started anew. The lock gives null both for a key seen for the
    // first time and for a process that is gone, and either case starts one.
    auto p = main_[key].lock();
    std::string error;
    if (!p) {
      try {
        p = LocalProcess::start(ex, argv, tty);
        // Passes names instead of pointers, as the pod may have been changed or deleted by the
        // time the process exits. The callback also uses this, which must still exist then.
        p->on_exit([this, ns, pod_name, container](int code) { container_exited(ns, pod_name, container, code); });
        main_[key] = p;
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    // A process that has exited but is still held by someone is reported as terminated, not
    // started again.
    if (!p || p->exit_code()) {
      co_await ws.write(frame(kError, failure_status(p ? "the container has terminated"
                                                        : fmt::format("failed to start {}: {}", argv[0], error))));
      co_await ws.close();
      co_return;
    }
    co_await relay_session(ws, p, v5, take_input, true, stdin_once, argv);
  };
  return reply;
}

Reply ExecContainers::patch_ephemeral(const std::string& ns, const std::string& pod_name, const Incoming& in) {
  const ResourceType& pods = *api_.catalogue_.by_plural("", "v1", "pods");
  const json::object* current = api_.store_.get(pods, ns, pod_name);
  if (!current) return status_reply(404, fmt::format("pods \"{}\" not found", pod_name), pod_name, "pods");
  std::string media = header(in, "content-type");
  // Drops parameters, so "application/merge-patch+json; charset=utf-8" compares equal to the bare
  // type.
  if (auto semi = media.find(';'); semi != std::string::npos) media.resize(semi);
  json::error_code ec;
  json::value patch = read_json(in.body, ec);
  if (ec || !patch.is_object()) return status_reply(400, "the patch is not a JSON object");
  json::value after;
  // The patch is applied to the whole pod, yet just the list of ephemeral containers is taken from
  // the result; other changes in it are dropped without an error.
  if (media == "application/strategic-merge-patch+json") after = strategic_merge_patch(*current, patch);
  else if (media == "application/merge-patch+json") after = merge_patch(*current, patch);
  else return status_reply(415, fmt::format("the body of the request was in an unknown format - accepted media types "
                                            "include: application/strategic-merge-patch+json, "
                                            "application/merge-patch+json; got {}", media));
  // Only the ephemeral containers change through this subresource.
  json::object pod = *current;
  auto& spec = pod["spec"];
  if (!spec.is_object()) spec = json::object{};
  // Stays an empty array when the patched pod has no such list, so a patch that removes the list
  // empties it.
  json::value ephemeral = json::array{};
  if (auto* s = after.is_object() ? object_at(after.get_object(), "spec") : nullptr)
    if (auto* e = s->if_contains("ephemeralContainers"); e && e->is_array()) ephemeral = *e;
  spec.get_object()["ephemeralContainers"] = ephemeral;
  auto& status = pod["status"];
  if (!status.is_object()) status = json::object{};
  json::array statuses;
  // Earlier statuses are carried over, so a container that has terminated is not shown as running
  // again after a later patch.
  if (auto* old = array_at(status.get_object(), "ephemeralContainerStatuses")) statuses = *old;
  for (const auto& c : ephemeral.get_array()) {
    if (!c.is_object()) continue;
    std::string name = string_field(c.get_object(), "name");
    bool known = false;
    for (const auto& s : statuses) known = known || (s.is_object() && string_field(s.get_object(), "name") == name);
    // A new container is reported as running at once, so a client that waits for that state can go
    // on to attach.
    if (!known) statuses.push_back(running_status(c.get_object()));
  }
  status.get_object()["ephemeralContainerStatuses"] = std::move(statuses);
  return json_reply(api_.commit(pods, std::move(pod)));
}

void ExecContainers::container_exited(const std::string& ns, const std::string& pod_name, const std::string& container,
                                      int code) {
  // Taken here because the call comes from the exit of a process and not from a request.
  std::lock_guard lock(api_.mutex_);
  const ResourceType& pods = *api_.catalogue_.by_plural("", "v1", "pods");
  const json::object* current = api_.store_.get(pods, ns, pod_name);
  // The pod may have been deleted while its process ran; there is then no status to update.
  if (!current) return;
  // The stored object is const, so the changes are made to a copy that commit() puts in its place.
  json::object pod = *current;
  auto& status = pod["status"];
  if (!status.is_object()) status = json::object{};
  auto& st = status.get_object();
  json::object terminated{{"exitCode", code},
                          {"reason", code == 0 ? "Completed" : "Error"},
                          {"finishedAt", now_text()}};
  bool regular = false;
  // The status may be in any of the three lists, but just an entry in containerStatuses can end
  // the pod.
  for (const char* key : {"containerStatuses", "initContainerStatuses", "ephemeralContainerStatuses"}) {
    auto* list = array_at(st, key);
    if (!list) continue;
    for (auto& s : *list) {
      if (!s.is_object() || string_field(s.get_object(), "name") != container) continue;
      auto& o = s.get_object();
      o["state"] = json::object{{"terminated", terminated}};
      o["ready"] = false;
      o["started"] = false;
      regular = std::string_view(key) == "containerStatuses";
    }
  }
  if (regular) {
    // The pod ends once every regular container has: Succeeded when all exited 0.
    bool all_ended = true, all_zero = true;
    // The list exists, as regular was set from an entry in it. With two containers, the first
    // exiting 0 leaves all_ended false and the phase alone; when the second exits 3, all_ended
    // holds, all_zero does not, and the pod is Failed. An exit code that is missing or not an
    // integer counts as a failure.
    for (const auto& s : *array_at(st, "containerStatuses")) {
      const json::object* state = s.is_object() ? object_at(s.get_object(), "state") : nullptr;
      const json::object* t = state ? object_at(*state, "terminated") : nullptr;
      if (!t) all_ended = false;
      else if (auto* c = t->if_contains("exitCode"); !c || !c->is_int64() || c->get_int64() != 0) all_zero = false;
    }
    if (all_ended) {
      // From here on stream() refuses exec and attach for this pod. The two readiness conditions
      // turn False with the phase, while the others stay as they were.
      st["phase"] = all_zero ? "Succeeded" : "Failed";
      if (auto* conditions = array_at(st, "conditions"))
        for (auto& c : *conditions)
          if (c.is_object() && (string_field(c.get_object(), "type") == "Ready" || string_field(c.get_object(), "type") == "ContainersReady"))
            c.get_object()["status"] = "False";
    }
  }
  api_.commit(pods, std::move(pod));
}

}  // namespace tessaryn::fakes
