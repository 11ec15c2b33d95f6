/*
 * Applies the Secret rules to an object about to be stored, changing it in place. stringData is
 * merged first and immutability is checked on the result, so a change made through stringData is
 * refused too.
 */
#include "fakes/apiserver/secrets.hpp"

#include <fmt/format.h>

#include "base/codec.hpp"

namespace tessaryn::fakes {
namespace {

const json::value* field(const json::object& o, std::string_view key) { return o.if_contains(key); }

// Anything but a boolean true counts as not immutable.
bool is_immutable(const json::object& o) {
  const json::value* v = field(o, "immutable");
  return v && v->is_bool() && v->as_bool();
}

// Makes a missing data field equal to an empty one when the two versions are compared.
json::value data_or_empty(const json::object& o) {
  const json::value* v = field(o, "data");
  return v && v->is_object() ? *v : json::value(json::object{});
}

std::string name_of(const json::object& o) {
  const json::value* meta = field(o, "metadata");
  const json::value* name = meta && meta->is_object() ? meta->get_object().if_contains("name") : nullptr;
  return name && name->is_string() ? std::string(name->get_string()) : std::string();
}

}  // namespace

std::optional<Reply> apply_secret_rules(const json::object* before, json::object& after) {
  if (const json::value* given = field(after, "stringData")) {
    if (!given->is_object()) return status_reply(400, "Secret.stringData: expected an object of strings");
    // Merged in a copy, so a bad value leaves the object as it was.
    json::value data = data_or_empty(after);
    for (const auto& [key, value] : given->get_object()) {
      if (!value.is_string()) return status_reply(400, fmt::format("Secret.stringData.{}: expected a string", std::string(key)));
      // Wins over a data entry of the same key; "x" is stored as "eA==".
      data.as_object()[key] = base64_encode(value.get_string());
    }
    after["data"] = std::move(data);
    after.erase("stringData");
  }
  if (before && is_immutable(*before)) {
    std::string name = name_of(after);
    if (data_or_empty(*before) != data_or_empty(after))
      return status_reply(422, fmt::format("Secret \"{}\" is invalid: data: Forbidden: field is immutable when `immutable` is set", name),
                          name, "secrets", "Invalid");
    // The flag cannot be taken back once set. Other fields, such as labels, may still change.
    if (!is_immutable(after))
      return status_reply(422, fmt::format("Secret \"{}\" is invalid: immutable: Forbidden: field is immutable when `immutable` is set", name),
                          name, "secrets", "Invalid");
  }
  return std::nullopt;
}

}  // namespace tessaryn::fakes
