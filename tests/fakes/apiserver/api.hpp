#pragma once
// The fake's request handling, apart from the transport: authentication,
// discovery, objects, faults, the journal and the control endpoint under
// /_fake/. One instance is shared by all connections; it locks itself.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "fakes/apiserver/catalogue.hpp"
#include "fakes/apiserver/churn.hpp"
#include "fakes/apiserver/metrics.hpp"
#include "fakes/apiserver/store.hpp"
#include "fakes/apiserver/watch_history.hpp"
#include "fakes/apiserver/ws_channel.hpp"

namespace tessaryn::fakes {

struct Incoming {
  std::string method;
  std::string target;  // as sent
  std::map<std::string, std::string> headers;  // names in lower case; the first of a repeated one
  // The impersonation headers as "name: value", names in lower case, in the order sent.
  std::vector<std::string> impersonation;
  std::string body;
  std::uint64_t connection = 0;
  std::string client_cert_user;  // common name of a verified client certificate
};

// A body that never ends: its start, then its piece again and again until the
// client goes away (an answer stuck inside a string, or a list that grows for ever).
struct EndlessBody {
  std::string start;
  std::string piece;
};

struct Reply {
  unsigned status = 200;
  std::string content_type = "application/json";
  std::string body;
  bool drop = false;  // close the connection without answering
  std::chrono::milliseconds delay{0};
  // A watch or a followed log: the body is streamed as chunks, each call
  // giving the lines that are new (nullopt ends the body), until stream_for
  // has passed.
  std::function<std::optional<std::vector<std::string>>(bool last)> stream;
  std::chrono::milliseconds stream_for{0};
  // Set by the stream before it ends the body: this text is written without
  // an ending and the connection dropped, in place of a clean end.
  std::shared_ptr<std::optional<std::string>> cut;
  // Set by a route that takes a WebSocket upgrade: the transport accepts the
  // session (after the delay, unless dropped) instead of sending the status
  // and body. A request that asked for no upgrade gets a 400.
  std::shared_ptr<Upgrade> upgrade;
  std::optional<EndlessBody> endless;  // a 200 with this body in place of the rest
};

struct Fault {
  std::string path;    // exact path, or a prefix when it ends with '*'
  std::string method;  // empty: any
  std::optional<unsigned> status;
  std::string message;
  std::chrono::milliseconds delay{0};
  bool drop = false;
  std::optional<int> times;  // absent: every matching request
  std::optional<EndlessBody> endless;  // answers 200 with a body that never ends
  // Empty: any request; else only requests of this user, named as the journal
  // names them (PREFIX-token ...) or by how it signed in: token, cert, basic.
  std::string user;
};

struct JournalEntry {
  std::uint64_t seq = 0;
  std::uint64_t connection = 0;
  std::string method, path, query, user, auth, accept;
  unsigned status = 0;
  std::string content_type, body;  // of writes
  std::vector<std::string> impersonation;  // as Incoming holds them
  json::object to_json() const;
};

class ApiHandler {
 public:
  ApiHandler();
  ~ApiHandler();

  Reply handle(const Incoming& in);

  void set_server_address(std::string address);  // "127.0.0.1:PORT"
  // Lets go of the pods' forwarded connections, which belong to the server's
  // I/O context: called once its thread has stopped, before the context goes.
  void release_port_forwards();
  // The control token (also a user token); basic users.
  void set_control_token(std::string token, std::string user);
  void add_token(std::string token, std::string user);
  void add_basic_user(std::string user, std::string password);

  // Loads one object, a List, or a JSON array of objects; throws std::runtime_error for an unknown kind.
  std::size_t load(const json::value& value);
  void clear_objects();
  // Loads a whole cluster (objects, Helm releases and logs) from a document of
  // the form seed.hpp describes; answers how many objects it stored.
  std::size_t seed(const json::value& document);
  void add_resource_type(ResourceType type);
  void add_fault(Fault fault);
  void clear_faults();
  std::vector<JournalEntry> journal() const;
  void clear_journal();
  // Waits until done(journal) holds or limit has passed; whether it held.
  bool wait_journal(const std::function<bool(const std::vector<JournalEntry>&)>& done,
                    std::chrono::milliseconds limit) const;
  std::string resource_version() const;

  // Watches: removal of an object (a DELETED event), forgetting the history
  // (older versions answer 410), the longest a watch lasts whatever it asks,
  // answering 410 as a plain status instead of an in-stream error, and ending
  // every watch at once with an empty body.
  bool remove_object(const std::string& api_version, const std::string& kind, const std::string& ns,
                     const std::string& name);
  void compact_history();
  void set_watch_limit(std::chrono::milliseconds limit);
  void set_gone_as_status(bool on);
  // How long an object deleted with a grace period stays, marked, before it goes.
  void set_grace_span(std::chrono::milliseconds span);
  void set_watch_end_at_once(bool on);
  // Every watch answers with one ERROR event carrying this status, then ends
  // (none: watches are served).
  struct WatchError {
    unsigned code = 410;
    std::string message;
  };
  void set_watch_error(std::optional<WatchError> error);
  // The metrics API: absent until a metrics object is loaded.
  void set_metrics_availability(MetricsAvailability availability);
  // The clock that churns run by (steady_clock by default).
  void set_clock(std::function<FakeClock::time_point()> clock);

 private:
  Reply watch_reply(const ResourceType& type, WatchFilter filter, const std::map<std::string, std::string>& query);
  Reply watch_control(const std::string& method, const std::string& path, const Incoming& in);
  bool remove_locked(const std::string& api_version, const std::string& kind, const std::string& ns,
                     const std::string& name);
  // Every change of an object goes through these two, which record it for watches.
  const json::object& commit(const ResourceType& type, json::object object);
  std::optional<json::object> discard(const ResourceType& type, const std::string& ns, const std::string& name);
  // Stores a committed Event again under the other group that serves events.
  void mirror_event(const ResourceType& type, const json::object& stored);
  // Marks a pod for deletion; it goes once its grace span has passed.
  const json::object& begin_graceful_deletion(const ResourceType& type, const json::object& current);
  // Removes the marked objects whose span has passed.
  void finish_graceful_deletions();
  struct Identity {
    std::string user;
    std::string auth;  // token, basic, certificate, none
    bool control = false;
  };
  Identity authenticate(const Incoming& in) const;
  Reply route(const std::string& method, const std::string& path, const std::map<std::string, std::string>& query,
              const Incoming& in);
  Reply control(const std::string& method, const std::string& path, const Incoming& in);
  Reply resources(const std::string& group, const std::string& version, const std::vector<std::string>& segments,
                  const std::map<std::string, std::string>& query, const std::string& accept);
  std::size_t load_locked(const json::value& value);
  std::size_t seed_locked(const json::value& document);
  // POST, PUT, PATCH and DELETE of objects and of the scale and resize subresources.
  Reply write(const std::string& method, const std::string& path, const std::map<std::string, std::string>& query,
              const Incoming& in);
  // POST pods/NAME/eviction: the pod goes as a deletion would, unless a
  // disruption budget of its namespace allows no disruption (429).
  Reply evict(const ResourceType& pods, const std::string& ns, const std::string& name, const Incoming& in,
              bool opaque_body);
  // POST /_fake/generate and /_fake/churn, and the churn operations due by now.
  Reply generate_control(const std::string& method, const json::object& body);
  Reply churn_control(const std::string& method, const json::object& body);
  void advance_churns();
  void churn_once(Churn& churn);
  // The type of an object or request with apiVersion and kind; std::runtime_error when unknown.
  const ResourceType& type_named(const json::object& o) const;
  std::string new_name(const ResourceType& type, const std::string& base, const std::string& ns);
  // A stored CustomResourceDefinition adds its served versions to discovery.
  void register_definition(const json::object& definition);

  mutable std::mutex mutex_;
  mutable std::condition_variable journal_grew_;
  Catalogue catalogue_;
  ObjectStore store_;
  std::string server_address_;
  std::string control_token_;
  std::map<std::string, std::string> tokens_;
  std::map<std::string, std::string> basic_users_;
  std::vector<Fault> faults_;
  std::unique_ptr<class PodLogs> logs_;
  std::unique_ptr<class ExecContainers> exec_;
  friend class ExecContainers;
  std::unique_ptr<class PortForwards> port_forwards_;
  std::unique_ptr<class AccessReviews> access_reviews_;
  std::vector<JournalEntry> journal_;
  std::uint64_t seq_ = 0;
  WatchHistory history_;
  std::chrono::milliseconds watch_limit_{std::chrono::hours(1)};
  bool gone_as_status_ = false;
  struct PendingDeletion {
    ResourceType type;
    std::string ns, name;
    std::chrono::steady_clock::time_point since;
  };
  std::vector<PendingDeletion> pending_deletions_;
  std::chrono::milliseconds grace_span_{200};
  bool watch_end_at_once_ = false;
  std::optional<WatchError> watch_error_;
  MetricsApi metrics_;
  std::function<FakeClock::time_point()> clock_ = [] { return FakeClock::now(); };
  NameCounter names_;
  std::vector<Churn> churns_;
  std::uint64_t churn_ids_ = 0;
};

// The percent-decoded, non-empty segments of a path.
std::vector<std::string> split_path(std::string_view path);

Reply json_reply(const json::value& v, std::string content_type = "application/json");

// A Kubernetes Status answer; the reason is the usual one for the code unless given.
Reply status_reply(unsigned code, std::string message, std::string name = {}, std::string kind = {},
                   std::string reason = {});

}  // namespace tessaryn::fakes
