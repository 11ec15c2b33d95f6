/*
 * Turns a protobuf-encoded v1 Pod into the JSON object form. The envelope is checked first, then
 * the metadata and spec messages are read field by field through small helpers that leave out
 * empty values, as JSON objects of this kind do. Only the fields listed here are carried over, so
 * any other field of the pod is dropped.
 */
#include "fakes/apiserver/pod_protobuf.hpp"

#include "fakes/apiserver/protobuf.hpp"

namespace tessaryn::fakes {

namespace {
// Field numbers of the v1 messages read here.
namespace meta_field {
// The numbers are fixed by the wire format: a wrong one reads another field or none, without a
// compile error.
constexpr int name = 1, generate_name = 2, ns = 3, labels = 11, annotations = 12;
}
namespace spec_field {
constexpr int containers = 2, restart_policy = 3, node_name = 10, host_network = 11, host_pid = 12, host_ipc = 13;
}
namespace container_field {
// The underscore in `stdin_` avoids the standard library's `stdin` macro.
constexpr int name = 1, image = 2, command = 3, args = 4, working_dir = 5, stdin_ = 16, stdin_once = 17, tty = 18;
}

void put_text(json::object& o, const char* key, const PbMessage& m, int number) {
  if (auto v = m.text(number); v && !v->empty()) o[key] = *v;
}

// Booleans as JSON omits them: present only when true.
void put_flag(json::object& o, const char* key, const PbMessage& m, int number) {
  if (m.varint(number).value_or(0) != 0) o[key] = true;
}

// Keeps the order of the words and also keeps empty ones, since an empty argument still counts as
// an argument.
void put_words(json::object& o, const char* key, const PbMessage& m, int number) {
  json::array words;
  for (auto w : m.repeated(number)) words.emplace_back(w);
  if (!words.empty()) o[key] = std::move(words);
}

// map<string, string> entries: key 1, value 2.
void put_map(json::object& o, const char* key, const PbMessage& m, int number) {
  json::object map;
  for (auto entry : m.repeated(number)) {
    PbMessage e(entry);
    // Assignment lets a later entry with the same key replace an earlier one.
    map[e.bytes(1)] = e.bytes(2);
  }
  if (!map.empty()) o[key] = std::move(map);
}

json::object container_of(const PbMessage& c) {
  using namespace container_field;
  json::object o;
  put_text(o, "name", c, name);
  put_text(o, "image", c, image);
  put_words(o, "command", c, command);
  put_words(o, "args", c, args);
  put_text(o, "workingDir", c, working_dir);
  put_flag(o, "stdin", c, stdin_);
  put_flag(o, "stdinOnce", c, stdin_once);
  put_flag(o, "tty", c, tty);
  return o;
}
}  // namespace

// Gives nullopt for another kind or version, or for a pod message that is not complete, before any
// field is read.
std::optional<json::object> pod_from_protobuf(std::string_view body) {
  auto envelope = PbMessage::envelope(body);
  if (!envelope || envelope->api_version != "v1" || envelope->kind != "Pod") return std::nullopt;
  PbMessage pod(envelope->raw);
  if (!pod.complete()) return std::nullopt;

  // In the Pod message, field 1 is the metadata and field 2 the spec.
  PbMessage m = pod.message(1);
  json::object meta;
  put_text(meta, "name", m, meta_field::name);
  put_text(meta, "generateName", m, meta_field::generate_name);
  put_text(meta, "namespace", m, meta_field::ns);
  put_map(meta, "labels", m, meta_field::labels);
  put_map(meta, "annotations", m, meta_field::annotations);

  PbMessage s = pod.message(2);
  json::object spec;
  json::array containers;
  for (auto c : s.repeated(spec_field::containers)) containers.emplace_back(container_of(PbMessage(c)));
  // Set even when the list is empty, unlike the optional fields, so readers find an array here.
  spec["containers"] = std::move(containers);
  put_text(spec, "restartPolicy", s, spec_field::restart_policy);
  put_text(spec, "nodeName", s, spec_field::node_name);
  put_flag(spec, "hostNetwork", s, spec_field::host_network);
  put_flag(spec, "hostPID", s, spec_field::host_pid);
  put_flag(spec, "hostIPC", s, spec_field::host_ipc);

  return json::object{{"apiVersion", "v1"}, {"kind", "Pod"}, {"metadata", std::move(meta)}, {"spec", std::move(spec)}};
}

}  // namespace tessaryn::fakes
