/*
 * Prepares seed objects: with_instants() turns relative times into timestamps, and
 * helm_release_secret() wraps a release in the Secret Helm would store. The two do not call each
 * other, so marks inside a release have to be resolved before it is packed, as they cannot be seen
 * afterwards.
 */
#include "fakes/apiserver/seed.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/codec.hpp"
#include "fakes/apiserver/json_fields.hpp"

namespace tessaryn::fakes {

namespace {
using namespace std::chrono;

// Cut to whole seconds so that the formatted time has no fraction.
std::string rfc3339(system_clock::time_point t) {
  auto secs = floor<seconds>(t);
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", secs);
}

// With now at 12:00:00, "$now-90m" gives 10:30:00 of the same day. Text that does not fit the form
// gives nothing, and the caller leaves it unchanged.
std::optional<std::string> instant(std::string_view text, system_clock::time_point now) {
  constexpr std::string_view mark = "$now";
  if (!text.starts_with(mark)) return std::nullopt;
  text.remove_prefix(mark.size());
  if (text.empty()) return rfc3339(now);
  // The shortest offset is a minus sign, one digit and a unit.
  if (text.size() < 3 || text.front() != '-') return std::nullopt;
  long long n = 0;
  auto digits = text.substr(1, text.size() - 2);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The whole middle part has to be a number, so "$now-1.5h" is not an instant.
  if (ec != std::errc{} || end != digits.data() + digits.size() || n < 0) return std::nullopt;
  seconds unit;
  switch (text.back()) {
    case 's': unit = seconds(1); break;
    case 'm': unit = minutes(1); break;
    case 'h': unit = hours(1); break;
    case 'd': unit = days(1); break;
    default: return std::nullopt;
  }
  return rfc3339(now - n * unit);
}
}  // namespace

json::value with_instants(const json::value& document, system_clock::time_point now) {
  // Iterative, as the rest of the native side walks JSON of any depth.
  json::value out = document;
  // The pointers stay valid because only strings are replaced and no array or object changes size.
  // Object keys are not looked at.
  std::vector<json::value*> todo{&out};
  while (!todo.empty()) {
    json::value* v = todo.back();
    todo.pop_back();
    if (v->is_string()) {
      if (auto t = instant(v->get_string(), now)) *v = *t;
    } else if (v->is_array()) {
      for (auto& item : v->get_array()) todo.push_back(&item);
    } else if (v->is_object()) {
      for (auto& [key, item] : v->get_object()) todo.push_back(&item);
    }
  }
  return out;
}

json::object helm_release_secret(const json::object& release) {
  std::string name = string_field(release, "name");
  std::string ns = string_field(release, "namespace");
  if (name.empty() || ns.empty()) throw std::runtime_error("a Helm release needs a name and a namespace");
  auto version = int_field(release, "version", 1, 1'000'000, 1);
  std::string status, deployed;
  if (auto* info = release.if_contains("info"); info && info->is_object()) {
    status = string_field(info->get_object(), "status");
    deployed = string_field(info->get_object(), "last_deployed");
  }
  // Encoded twice in all: Helm encodes the gzipped release itself, and a Secret's data is base64
  // on top of that.
  std::string stored = base64_encode(gzip(json::serialize(release)));
  // Revision 3 of web is named sh.helm.release.v1.web.v3. The labels repeat name, status and
  // version because Helm finds its releases by label.
  json::object secret{
      {"apiVersion", "v1"},
      {"kind", "Secret"},
      {"type", "helm.sh/release.v1"},
      {"metadata",
       json::object{{"name", fmt::format("sh.helm.release.v1.{}.v{}", name, version)},
                    {"namespace", ns},
                    {"labels", json::object{{"owner", "helm"}, {"name", name}, {"status", status}, {"version", std::to_string(version)}}}}},
      {"data", json::object{{"release", base64_encode(stored)}}},
  };
  // Helm writes a revision's Secret when it deploys the revision.
  if (!deployed.empty()) secret["metadata"].as_object()["creationTimestamp"] = deployed;
  return secret;
}

}  // namespace tessaryn::fakes
