/*
 * Turns the update server's answer into an update to offer, no update, or an error text. The
 * status is judged first, then the version, and only a version newer than the running one has its
 * notes, date and platform entry read. The first fault found ends the reading, so a returned
 * update always has a version, a url and a signature, while notes and date may be absent.
 */
#include "updater/feed.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "base/json_read.hpp"
#include "base/rfc3339.hpp"

namespace tessaryn::updater {

namespace {
// A missing key and a null both mean no value; only a value of another type is an error. Empty
// text stays a value.
Expected<std::optional<std::string>, std::string> optional_text(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return unexpected(fmt::format("the feed's \"{}\" is not text", key));
  return std::optional<std::string>(std::string(v->get_string()));
}

// Accepts a null object, so a platform entry that is not an object is reported like one whose text
// is missing.
Expected<std::string, std::string> text_at(const json::object* o, std::string_view key) {
  const json::value* v = o ? o->if_contains(key) : nullptr;
  if (!v || !v->is_string()) return unexpected(fmt::format("the feed's {} has no \"{}\" text", kPlatform, key));
  return std::string(v->get_string());
}
}  // namespace

// The time keeps its own offset and is not converted to UTC; an offset of zero is written as Z.
std::optional<std::string> normalise_rfc3339(std::string_view s) {
  auto t = read_rfc3339(s, {.space_separator = true});
  if (!t) return std::nullopt;
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t->year, t->month, t->day, t->hour, t->minute,
                                t->second) +
                    fraction_text(t->nanos);
  if (t->offset_minutes == 0) return out + "Z";
  // The sign is written apart from the digits, because dividing a negative number would give
  // negative parts: -330 becomes m = 330 and is written -05:30.
  int m = std::abs(t->offset_minutes);
  return out + fmt::format("{}{:02}:{:02}", t->offset_minutes < 0 ? '-' : '+', m / 60, m % 60);
}

Expected<std::optional<FeedUpdate>, std::string> read_feed(unsigned status, std::string_view body,
                                                           const Version& running) {
  // This answer means there is no update, and the body is not looked at.
  if (status == 204) return std::optional<FeedUpdate>();
  if (status != 200) return unexpected(fmt::format("the update feed answered with status {}", status));
  boost::system::error_code ec;
  json::value v = read_json(body, ec);
  if (ec) return unexpected("the update feed is not JSON: " + ec.message());
  const json::object* o = v.if_object();
  const json::value* version = o ? o->if_contains("version") : nullptr;
  if (!version || !version->is_string()) return unexpected(std::string("the update feed names no version"));
  FeedUpdate update;
  update.version = std::string(version->get_string());
  std::string_view bare = update.version;
  // One leading v is dropped for parsing only: "v1.2.3" is compared as 1.2.3, but update.version
  // keeps the v.
  if (bare.starts_with('v')) bare.remove_prefix(1);
  auto parsed = parse_version(bare);
  if (!parsed) return unexpected(fmt::format("the update feed's version '{}' is no version", update.version));
  // Nothing at or below the running version is offered: an old build cannot come back.
  if (compare(*parsed, running) <= 0) return std::optional<FeedUpdate>();
  auto notes = optional_text(*o, "notes");
  if (!notes) return unexpected(notes.error());
  update.notes = std::move(*notes);
  auto date = optional_text(*o, "pub_date");
  if (!date) return unexpected(date.error());
  // A date that is present must be readable, or the whole update is refused.
  if (*date) {
    update.date = normalise_rfc3339(**date);
    if (!update.date) return unexpected(fmt::format("the update feed's pub_date '{}' is no RFC 3339 date", **date));
  }
  const json::value* platforms = o->if_contains("platforms");
  const json::value* entry = platforms && platforms->is_object() ? platforms->get_object().if_contains(kPlatform) : nullptr;
  if (!entry) return unexpected(fmt::format("the update feed has no update for {}", kPlatform));
  auto url = text_at(entry->if_object(), "url");
  if (!url) return unexpected(url.error());
  // A signature is required here but only passed on; reading the feed does not verify it.
  auto signature = text_at(entry->if_object(), "signature");
  if (!signature) return unexpected(signature.error());
  update.url = std::move(*url);
  update.signature = std::move(*signature);
  return std::optional<FeedUpdate>(std::move(update));
}

}  // namespace tessaryn::updater
