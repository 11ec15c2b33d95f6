/*
 * Counts the distinct node names of a pod list from parser events, without building a JSON tree.
 * PodNodeScan feeds each piece of the body to a Boost.JSON basic_parser, which calls the Scan
 * handler. Scan keeps a stack with one frame for each open object or array, so it knows whether a
 * string stands at items[].spec.nodeName. A failure in any write sticks: later writes return false
 * and finish gives nullopt. Call finish once, after the last piece, since only then does the
 * parser learn that the text is over.
 */
#include "k8s/pod_node_scan.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <string>
#include <unordered_set>
#include <vector>

#include "base/json_handler.hpp"

namespace tessaryn {

namespace {

struct Scan : JsonHandlerBase {
  // Keys of a pod are short; a longer one is no pod list.
  static constexpr std::size_t max_key_size = 64 * 1024;

  // Where a container stands in the list. In {"items":[{"spec":{"nodeName":"n1"}}]} the stack
  // grows Root, Items, Pod, Spec. All that lies inside an Other container is Other as well, so a
  // nodeName deeper down is not counted.
  enum class Role { Root, Items, Pod, Spec, Other };
  enum class Kind { Object, Array, String, Null, Other };
  struct Frame {
    Role role;
    std::string key;  // the key of the member being read (objects whose keys matter)
  };
  std::vector<Frame> stack;
  // Keys and strings can arrive in several parts when they cross a chunk boundary; the parts of a
  // key gather here until on_key.
  std::string key_part;
  bool items_seen = false;
  bool in_string = false;
  bool collecting = false;  // the string being read is a nodeName
  std::string name;
  std::unordered_set<std::string> names;

  static bool keyed(Role r) { return r == Role::Root || r == Role::Pod || r == Role::Spec; }

  // The role a value of that kind takes where it stands; fails for a value
  // of the wrong type at a place the count reads.
  bool place(Kind kind, Role& role, json::error_code& ec) {
    role = Role::Other;
    auto bad = [&] {
      // The parser needs an error code along with the false return that stops it.
      ec = json::error::syntax;
      return false;
    };
    if (stack.empty()) {
      if (kind != Kind::Object) return bad();
      role = Role::Root;
      return true;
    }
    const Frame& top = stack.back();
    switch (top.role) {
      case Role::Root:
        if (top.key != "items") return true;
        if (kind != Kind::Array) return bad();
        items_seen = true;
        role = Role::Items;
        return true;
      case Role::Items:
        if (kind != Kind::Object) return bad();
        role = Role::Pod;
        return true;
      case Role::Pod:
        if (top.key != "spec") return true;
        if (kind == Kind::Object) role = Role::Spec;
        else if (kind != Kind::Null) return bad();
        return true;
      case Role::Spec:
        if (top.key == "nodeName" && kind != Kind::String && kind != Kind::Null) return bad();
        return true;
      case Role::Other: return true;
    }
    return true;
  }

  bool open(Kind kind, json::error_code& ec) {
    Role role;
    if (!place(kind, role, ec)) return false;
    stack.push_back({role, {}});
    return true;
  }
  bool scalar(Kind kind, json::error_code& ec) {
    // A scalar opens no frame, so its role is dropped; only the type check matters.
    Role role;
    return place(kind, role, ec);
  }

  bool on_object_begin(json::error_code& ec) { return open(Kind::Object, ec); }
  bool on_object_end(std::size_t, json::error_code&) {
    stack.pop_back();
    return true;
  }
  bool on_array_begin(json::error_code& ec) { return open(Kind::Array, ec); }
  bool on_array_end(std::size_t, json::error_code&) {
    stack.pop_back();
    return true;
  }
  bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
    if (keyed(stack.back().role)) key_part.append(s.data(), s.size());
    return true;
  }
  bool on_key(json::string_view s, std::size_t, json::error_code&) {
    auto& top = stack.back();
    if (keyed(top.role)) {
      key_part.append(s.data(), s.size());
      top.key = std::move(key_part);
    }
    // Cleared explicitly, as a moved-from string has no specified content.
    key_part.clear();
    return true;
  }
  bool string_begins(json::error_code& ec) {
    // Both string callbacks come through here, but the place is checked only at the first part of
    // each string.
    if (in_string) return true;
    if (!scalar(Kind::String, ec)) return false;
    in_string = true;
    // The stack cannot be empty here, because place refuses a string at the top level.
    collecting = stack.back().role == Role::Spec && stack.back().key == "nodeName";
    return true;
  }
  bool on_string_part(json::string_view s, std::size_t, json::error_code& ec) {
    if (!string_begins(ec)) return false;
    if (collecting) name.append(s.data(), s.size());
    return true;
  }
  bool on_string(json::string_view s, std::size_t, json::error_code& ec) {
    if (!string_begins(ec)) return false;
    if (collecting) {
      name.append(s.data(), s.size());
      // The set keeps each name once, and an empty name counts as no node.
      if (!name.empty()) names.insert(name);
      name.clear();
    }
    in_string = collecting = false;
    return true;
  }
  bool on_int64(std::int64_t, json::string_view, json::error_code& ec) { return scalar(Kind::Other, ec); }
  bool on_uint64(std::uint64_t, json::string_view, json::error_code& ec) { return scalar(Kind::Other, ec); }
  bool on_double(double, json::string_view, json::error_code& ec) { return scalar(Kind::Other, ec); }
  bool on_bool(bool, json::error_code& ec) { return scalar(Kind::Other, ec); }
  bool on_null(json::error_code& ec) { return scalar(Kind::Null, ec); }
};

json::parse_options scan_options() {
  json::parse_options opts;
  opts.max_depth = 256;  // pods are far shallower; the parser recurses
  return opts;
}

}  // namespace

struct PodNodeScan::Impl {
  json::basic_parser<Scan> parser{scan_options()};
  bool failed = false;
};

PodNodeScan::PodNodeScan() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to destroy it.
PodNodeScan::~PodNodeScan() = default;

bool PodNodeScan::write(std::string_view bytes) {
  if (impl_->failed) return false;
  json::error_code ec;
  std::size_t used = impl_->parser.write_some(true, bytes.data(), bytes.size(), ec);
  // Unread bytes mean that something follows the finished document, which is no pod list either.
  if (ec || used < bytes.size()) impl_->failed = true;
  return !impl_->failed;
}

std::optional<std::uint32_t> PodNodeScan::finish() {
  if (impl_->failed) return std::nullopt;
  json::error_code ec;
  // An empty write with `more` false makes a body that was cut off fail.
  impl_->parser.write_some(false, nullptr, 0, ec);
  const auto& scan = impl_->parser.handler();
  // Valid JSON without "items" gives nullopt, whereas an empty "items" array gives 0.
  if (ec || !scan.items_seen) return std::nullopt;
  return static_cast<std::uint32_t>(scan.names.size());
}

std::optional<std::uint32_t> count_pod_list_nodes(std::string_view body) {
  PodNodeScan scan;
  // The result can be ignored, since finish reports the same failure.
  scan.write(body);
  return scan.finish();
}

}  // namespace tessaryn
