/*
 * Changes JSON values by three kinds of patch. For a JSON Patch, each operation's pointer is split
 * into tokens and walked to its target or the target's parent, and a failure is thrown as
 * PatchError, which the public entry turns into a reason string. The two merge kinds instead
 * recurse over the patch's members, taking the target by value and handing back the result. The
 * strategic kind departs from the plain merge at arrays whose member name is in a table, and in
 * skipping "$patch" members. No state is kept between calls.
 */
#include "fakes/apiserver/patch.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaryn::fakes {

namespace {
// Carries a failure from any depth of the JSON Patch helpers up to apply_json_patch, which catches
// it; the merge functions do not throw it.
struct PatchError {
  std::string reason;
};

// Splits on '/' before decoding the escapes, so an escaped slash stays inside its token: "/a~1b/0"
// gives "a/b" and "0". The empty pointer gives no tokens and means the whole document, while "/"
// gives one empty token, the member named "".
std::vector<std::string> pointer_tokens(std::string_view pointer) {
  std::vector<std::string> out;
  if (pointer.empty()) return out;
  if (pointer.front() != '/') throw PatchError{"JSON pointer must be empty or start with '/': " + std::string(pointer)};
  std::size_t start = 1;
  while (true) {
    std::size_t slash = pointer.find('/', start);
    std::string_view raw = pointer.substr(start, slash == std::string_view::npos ? pointer.npos : slash - start);
    std::string token;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '~') {
        token += raw[i];
        continue;
      }
      // Decoding is a single pass, so "~01" becomes "~1" and is not decoded a second time into
      // "/".
      if (i + 1 < raw.size() && raw[i + 1] == '0') token += '~';
      else if (i + 1 < raw.size() && raw[i + 1] == '1') token += '/';
      else throw PatchError{"invalid escape in JSON pointer: " + std::string(pointer)};
      ++i;
    }
    out.push_back(std::move(token));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// An array index: digits without a leading zero, below the bound.
std::optional<std::size_t> array_index(const std::string& token, std::size_t bound) {
  if (token.empty() || (token.size() > 1 && token[0] == '0')) return std::nullopt;
  std::size_t i = 0;
  // An unsigned from_chars accepts no sign and reports overflow, and the end check refuses
  // trailing text, so "-1", "-" and "2x" all give nullopt.
  auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), i);
  if (ec != std::errc{} || p != token.data() + token.size() || i >= bound) return std::nullopt;
  return i;
}

// Follows the first `count` tokens: all of them reach the value itself, one fewer reaches its
// parent. Callers that pass size() - 1 must rule out an empty token list first, or the subtraction
// wraps around. The reference points into the document and lasts only until its container changes.
json::value& walk(json::value& doc, const std::vector<std::string>& tokens, std::size_t count,
                  std::string_view pointer) {
  json::value* at = &doc;
  for (std::size_t k = 0; k < count; ++k) {
    const std::string& t = tokens[k];
    if (at->is_object()) {
      auto* next = at->as_object().if_contains(t);
      if (!next) throw PatchError{"path not found: " + std::string(pointer)};
      at = next;
    } else if (at->is_array()) {
      auto i = array_index(t, at->as_array().size());
      if (!i) throw PatchError{"path not found: " + std::string(pointer)};
      at = &at->as_array()[*i];
    } else {
      throw PatchError{"path not found: " + std::string(pointer)};
    }
  }
  return *at;
}

json::value& get(json::value& doc, std::string_view pointer) {
  auto tokens = pointer_tokens(pointer);
  return walk(doc, tokens, tokens.size(), pointer);
}

// Resolves the parent, since the last token may name something that does not exist yet. In an
// object an existing member is overwritten; in an array the later elements shift up.
void add(json::value& doc, std::string_view pointer, json::value value) {
  auto tokens = pointer_tokens(pointer);
  if (tokens.empty()) {
    doc = std::move(value);
    return;
  }
  json::value& parent = walk(doc, tokens, tokens.size() - 1, pointer);
  const std::string& last = tokens.back();
  if (parent.is_object()) {
    parent.as_object()[last] = std::move(value);
  } else if (parent.is_array()) {
    auto& a = parent.as_array();
    if (last == "-") {
      a.push_back(std::move(value));
      return;
    }
    // The bound is one past the size because inserting at the end is allowed: an array of 3 takes
    // indices 0 to 3, and 3 appends.
    auto i = array_index(last, a.size() + 1);
    if (!i) throw PatchError{"array index out of range: " + std::string(pointer)};
    a.insert(a.begin() + static_cast<std::ptrdiff_t>(*i), std::move(value));
  } else {
    throw PatchError{"path not found: " + std::string(pointer)};
  }
}

// Hands the removed value back so that "move" can add it elsewhere.
json::value remove(json::value& doc, std::string_view pointer) {
  auto tokens = pointer_tokens(pointer);
  if (tokens.empty()) throw PatchError{"cannot remove the whole document"};
  json::value& parent = walk(doc, tokens, tokens.size() - 1, pointer);
  const std::string& last = tokens.back();
  if (parent.is_object()) {
    auto& o = parent.as_object();
    auto it = o.find(last);
    if (it == o.end()) throw PatchError{"path not found: " + std::string(pointer)};
    json::value v = std::move(it->value());
    o.erase(it);
    return v;
  }
  if (parent.is_array()) {
    auto& a = parent.as_array();
    auto i = array_index(last, a.size());
    if (!i) throw PatchError{"path not found: " + std::string(pointer)};
    json::value v = std::move(a[*i]);
    a.erase(a.begin() + static_cast<std::ptrdiff_t>(*i));
    return v;
  }
  throw PatchError{"path not found: " + std::string(pointer)};
}

// Numbers compare by value, whatever their representation.
bool same(const json::value& a, const json::value& b) {
  if (a.is_number() && b.is_number()) {
    if (a.is_double() || b.is_double()) return a.to_number<double>() == b.to_number<double>();
    if (a.is_int64() && b.is_int64()) return a.get_int64() == b.get_int64();
    if (a.is_uint64() && b.is_uint64()) return a.get_uint64() == b.get_uint64();
    // One side is signed and the other unsigned here. The sign is tested before the cast, as -1
    // would otherwise turn into the largest unsigned value and could match it.
    const json::value& s = a.is_int64() ? a : b;
    const json::value& u = a.is_int64() ? b : a;
    return s.get_int64() >= 0 && static_cast<std::uint64_t>(s.get_int64()) == u.get_uint64();
  }
  if (a.kind() != b.kind()) return false;
  if (a.is_array()) {
    const auto &x = a.get_array(), &y = b.get_array();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!same(x[i], y[i])) return false;
    return true;
  }
  if (a.is_object()) {
    const auto &x = a.get_object(), &y = b.get_object();
    if (x.size() != y.size()) return false;
    // With equal sizes and unique keys, finding each key of one object in the other proves the key
    // sets equal, whatever their order.
    for (const auto& kv : x) {
      auto* other = y.if_contains(kv.key());
      if (!other || !same(kv.value(), *other)) return false;
    }
    return true;
  }
  return a == b;
}

std::string member_text(const json::object& op, const char* key) {
  auto* v = op.if_contains(key);
  if (!v || !v->is_string()) throw PatchError{std::string("operation needs a string \"") + key + "\""};
  return std::string(v->get_string());
}

void apply_one(json::value& doc, const json::value& op_value) {
  if (!op_value.is_object()) throw PatchError{"operation is not an object"};
  const auto& op = op_value.get_object();
  std::string name = member_text(op, "op");
  std::string path = member_text(op, "path");
  // Looked up only by the operations that use it, so a "remove" or "move" without a value is
  // accepted.
  auto value = [&]() -> const json::value& {
    auto* v = op.if_contains("value");
    if (!v) throw PatchError{"operation " + name + " needs a value"};
    return *v;
  };
  if (name == "add") {
    add(doc, path, value());
  } else if (name == "remove") {
    remove(doc, path);
  } else if (name == "replace") {
    json::value& target = get(doc, path);
    target = value();
  } else if (name == "move") {
    std::string from = member_text(op, "from");
    // The added slash keeps siblings apart: "/a" to "/a/b" is refused, "/a" to "/ab" is not.
    if (path != from && path.starts_with(from + "/")) throw PatchError{"cannot move a value into itself"};
    // The destination is resolved after the removal, so its indices count the shortened array:
    // moving "/0" to "/2" in [a, b, c] first leaves [b, c] and then gives [b, c, a].
    json::value v = remove(doc, from);
    add(doc, path, std::move(v));
  } else if (name == "copy") {
    std::string from = member_text(op, "from");
    // Takes a copy, because adding may reallocate or shift the container that the source reference
    // points into.
    json::value v = get(doc, from);
    add(doc, path, std::move(v));
  } else if (name == "test") {
    if (!same(get(doc, path), value())) throw PatchError{"test failed at " + path};
  } else {
    throw PatchError{"unknown operation " + name};
  }
}

// Pairs a member name with the key that identifies the elements of its list. The match is on the
// name alone, at any depth; an array under a name that is not in the table is replaced whole.
struct ListKey {
  std::string_view field;
  std::string_view key;
};
constexpr ListKey kListKeys[] = {
    {"containers", "name"},       {"initContainers", "name"},   {"ephemeralContainers", "name"},
    {"volumes", "name"},          {"env", "name"},              {"imagePullSecrets", "name"},
    {"volumeMounts", "mountPath"}, {"ports", "containerPort"},  {"conditions", "type"},
};

std::optional<std::string_view> merge_key(std::string_view field) {
  for (const auto& k : kListKeys)
    if (k.field == field) return k.key;
  return std::nullopt;
}

json::value strategic(json::value target, const json::value& patch);

// Merges patch elements one by one, leaving unmentioned target elements in place. With key "name",
// [{a, image 1}, {b}] patched by [{a, image 2}, {c}] gives a with image 2, then b, then c. An
// element without the key cannot be matched and is appended as it is.
json::value merge_list(json::value target, const json::array& patch, std::string_view key) {
  if (!target.is_array()) target = json::array{};
  auto& items = target.as_array();
  for (const auto& p : patch) {
    const json::value* k = p.is_object() ? p.get_object().if_contains(key) : nullptr;
    if (!k) {
      items.push_back(p);
      continue;
    }
    // Searched afresh for each patch element, so one appended earlier in the same patch can be
    // found by a later one, and no iterator outlives a change to the vector.
    auto it = std::find_if(items.begin(), items.end(), [&](const json::value& e) {
      const json::value* ek = e.is_object() ? e.get_object().if_contains(key) : nullptr;
      return ek && same(*ek, *k);
    });
    const json::value* directive = p.get_object().if_contains("$patch");
    if (directive && directive->is_string() && directive->get_string() == "delete") {
      if (it != items.end()) items.erase(it);
      continue;
    }
    // Even a new element goes through the merge, onto an empty object, so that its null members
    // and any "$patch" member do not end up in the result.
    if (it == items.end()) items.push_back(strategic(json::object{}, p));
    else *it = strategic(std::move(*it), p);
  }
  return target;
}

json::value strategic(json::value target, const json::value& patch) {
  if (!patch.is_object()) return patch;
  if (!target.is_object()) target = json::object{};
  auto& t = target.as_object();
  for (const auto& kv : patch.get_object()) {
    if (kv.key() == "$patch") continue;
    if (kv.value().is_null()) {
      t.erase(kv.key());
      continue;
    }
    auto key = merge_key(kv.key());
    // The old value is moved out, merged and stored back under the same name. A missing member
    // starts as null, which the merge replaces by an empty array or object as needed.
    json::value current = t.contains(kv.key()) ? std::move(t[kv.key()]) : json::value();
    if (key && kv.value().is_array()) t[kv.key()] = merge_list(std::move(current), kv.value().get_array(), *key);
    else t[kv.key()] = strategic(std::move(current), kv.value());
  }
  return target;
}
}  // namespace

// Works on a copy and assigns it only once all operations have passed, so a failing third
// operation also discards the first two. An empty string means success.
std::string apply_json_patch(json::value& document, const json::value& operations) {
  if (!operations.is_array()) return "a JSON Patch is an array of operations";
  json::value work = document;
  try {
    for (const auto& op : operations.get_array()) apply_one(work, op);
  } catch (const PatchError& e) {
    return e.reason;
  }
  document = std::move(work);
  return {};
}

// A target that is not an object counts as empty, so {"a":1,"b":2} patched by
// {"a":null,"b":{"c":null}} gives {"b":{}}: the nulls inside a new object vanish instead of being
// stored.
json::value merge_patch(json::value target, const json::value& patch) {
  if (!patch.is_object()) return patch;
  if (!target.is_object()) target = json::object{};
  auto& t = target.as_object();
  for (const auto& kv : patch.get_object()) {
    if (kv.value().is_null()) {
      t.erase(kv.key());
      continue;
    }
    json::value current = t.contains(kv.key()) ? std::move(t[kv.key()]) : json::value();
    t[kv.key()] = merge_patch(std::move(current), kv.value());
  }
  return target;
}

json::value strategic_merge_patch(json::value target, const json::value& patch) {
  return strategic(std::move(target), patch);
}

}  // namespace tessaryn::fakes
