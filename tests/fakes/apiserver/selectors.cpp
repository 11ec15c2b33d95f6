/*
 * Turns the text of a label or field selector into a list of requirements and tests JSON objects
 * against them. Both parsers cut the text at top-level commas, read one operator from each item
 * and stop at the first item they cannot read, leaving a message in `error`. A blank text gives a
 * selector without requirements, which matches everything. Matching is a conjunction, so the first
 * requirement that fails decides. selected() applies both selectors to one object, and
 * field_value() supplies the text that field requirements compare.
 */
#include "fakes/apiserver/selectors.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace tessaryn::fakes {

namespace {
// Splits at commas outside parentheses.
std::vector<std::string_view> split_top(std::string_view text) {
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    // The end of the text acts as a closing comma, so the last item is pushed too: "a,b in (x,y)"
    // gives "a" and "b in (x,y)". A trailing comma leaves an empty item for the parsers to refuse.
    if (i == text.size() || (text[i] == ',' && depth == 0)) {
      out.push_back(trim_ascii(text.substr(start, i - start)));
      start = i + 1;
    } else if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')') {
      --depth;
    }
  }
  return out;
}

bool valid_key(std::string_view k) {
  if (k.empty()) return false;
  return std::all_of(k.begin(), k.end(), [](char c) {
    // isalnum is undefined for negative values, hence the cast for bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '/';
  });
}

// `present` tells a missing label from one whose value is empty, since both return "". A value
// that is not a string counts as missing.
std::string label(const json::object& labels, const std::string& key, bool& present) {
  auto it = labels.find(key);
  present = it != labels.end() && it->value().is_string();
  return present ? std::string(it->value().as_string()) : std::string();
}
}  // namespace

std::optional<LabelSelector> LabelSelector::parse(std::string_view text, std::string& error) {
  LabelSelector sel;
  if (trim_ascii(text).empty()) return sel;
  for (std::string_view item : split_top(text)) {
    Requirement r;
    if (item.empty()) {
      error = "found empty requirement";
      return std::nullopt;
    }
    // Tested before the search for "=!", which would find this '!' at position 0 and leave the key
    // empty.
    if (item[0] == '!') {
      r.key = std::string(trim_ascii(item.substr(1)));
      r.op = Op::DoesNotExist;
    } else if (auto p = item.find_first_of("=!"); p != std::string_view::npos) {
      r.key = std::string(trim_ascii(item.substr(0, p)));
      std::string_view rest = item.substr(p);
      // "==" is tried before "=", or the second '=' would become part of the value. A '!' without
      // '=' after it, as in "a!b", ends in the error.
      if (rest.starts_with("!=")) r.op = Op::NotEquals, rest.remove_prefix(2);
      else if (rest.starts_with("==")) r.op = Op::Equals, rest.remove_prefix(2);
      else if (rest.starts_with("=")) r.op = Op::Equals, rest.remove_prefix(1);
      else {
        error = "unable to parse requirement: " + std::string(item);
        return std::nullopt;
      }
      r.values.emplace_back(trim_ascii(rest));
    } else if (auto sp = item.find(' '); sp != std::string_view::npos) {
      r.key = std::string(item.substr(0, sp));
      std::string_view rest = trim_ascii(item.substr(sp));
      if (rest.starts_with("notin")) r.op = Op::NotIn, rest.remove_prefix(5);
      else if (rest.starts_with("in")) r.op = Op::In, rest.remove_prefix(2);
      else {
        error = "unable to parse requirement: " + std::string(item);
        return std::nullopt;
      }
      rest = trim_ascii(rest);
      // The size check comes first because front() and back() need a non-empty text, and a lone
      // parenthesis is no pair.
      if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') {
        error = "unable to parse requirement: expected a set of values in parentheses: " + std::string(item);
        return std::nullopt;
      }
      rest = rest.substr(1, rest.size() - 2);
      size_t start = 0;
      for (size_t i = 0; i <= rest.size(); ++i) {
        // "a, b" gives the values "a" and "b"; an empty set "()" gives one empty value, not none.
        if (i == rest.size() || rest[i] == ',') {
          r.values.emplace_back(trim_ascii(rest.substr(start, i - start)));
          start = i + 1;
        }
      }
    } else {
      r.key = std::string(item);
      r.op = Op::Exists;
    }
    // One check for all forms: "=x" and a bare "!" end here with an empty key.
    if (!valid_key(r.key)) {
      error = "invalid label key \"" + r.key + "\"";
      return std::nullopt;
    }
    sel.requirements_.push_back(std::move(r));
  }
  return sel;
}

bool LabelSelector::matches(const json::object& labels) const {
  for (const auto& r : requirements_) {
    bool present = false;
    std::string v = label(labels, r.key, present);
    // A missing label is in no set, so "env!=prod" and "env notin (prod)" both match an object
    // without env.
    bool in_set = present && std::find(r.values.begin(), r.values.end(), v) != r.values.end();
    bool ok = false;
    switch (r.op) {
      case Op::Equals:
      case Op::In: ok = in_set; break;
      case Op::NotEquals:
      case Op::NotIn: ok = !in_set; break;
      case Op::Exists: ok = present; break;
      case Op::DoesNotExist: ok = !present; break;
    }
    if (!ok) return false;
  }
  return true;
}

std::optional<FieldSelector> FieldSelector::parse(std::string_view text, std::string& error) {
  FieldSelector sel;
  if (trim_ascii(text).empty()) return sel;
  for (std::string_view item : split_top(text)) {
    Requirement r;
    auto p = item.find_first_of("=!");
    if (p == std::string_view::npos || p == 0) {
      error = "invalid selector: '" + std::string(item) + "'; can't understand '" + std::string(item) + "'";
      return std::nullopt;
    }
    r.path = std::string(trim_ascii(item.substr(0, p)));
    std::string_view rest = item.substr(p);
    if (rest.starts_with("!=")) r.equals = false, rest.remove_prefix(2);
    else if (rest.starts_with("==")) r.equals = true, rest.remove_prefix(2);
    else if (rest.starts_with("=")) r.equals = true, rest.remove_prefix(1);
    else {
      error = "invalid selector: '" + std::string(item) + "'";
      return std::nullopt;
    }
    r.value = std::string(trim_ascii(rest));
    sel.requirements_.push_back(std::move(r));
  }
  return sel;
}

bool FieldSelector::matches(const json::object& object) const {
  for (const auto& r : requirements_) {
    // An absent field reads as "", so "spec.nodeName=" matches objects that have no node name. For
    // "!=", `equals` is false and an equal value fails.
    if ((field_value(object, r.path) == r.value) != r.equals) return false;
  }
  return true;
}

bool selected(const json::object& object, const LabelSelector& labels, const FieldSelector& fields) {
  // Stands in for absent labels, so that "!x" and "x!=y" still match an object without any.
  static const json::object none;
  const json::value* meta = object.if_contains("metadata");
  const json::value* found = meta && meta->is_object() ? meta->get_object().if_contains("labels") : nullptr;
  return labels.matches(found && found->is_object() ? found->get_object() : none) && fields.matches(object);
}

// Takes one key per round: `v` is the value reached and `o` the same value as an object, or null
// at a leaf. For "status.phase" with a string at "status", the second round finds `o` null and
// returns "".
std::string field_value(const json::object& object, std::string_view path) {
  const json::value* v = nullptr;
  const json::object* o = &object;
  size_t start = 0;
  while (start <= path.size()) {
    size_t dot = path.find('.', start);
    std::string_view key = path.substr(start, dot == std::string_view::npos ? path.npos : dot - start);
    if (!o) return "";
    auto it = o->find(key);
    if (it == o->end()) return "";
    v = &it->value();
    o = v->if_object();
    // Needed to end the walk: npos + 1 wraps to 0, which would start again at the first key.
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (!v) return "";
  // Returned directly because serialize() would put quotes around a string.
  if (v->is_string()) return std::string(v->as_string());
  if (v->is_null()) return "";
  return json::serialize(*v);
}

}  // namespace tessaryn::fakes
