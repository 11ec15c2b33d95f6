#include "updater/feed.hpp"

#include <fmt/format.h>

#include "base/json_read.hpp"

namespace tessaryn::updater {

namespace {
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

Expected<std::optional<std::string>, std::string> optional_text(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return unexpected(fmt::format("the feed's \"{}\" is not text", key));
  return std::optional<std::string>(std::string(v->get_string()));
}

Expected<std::string, std::string> text_at(const json::object* o, std::string_view key) {
  const json::value* v = o ? o->if_contains(key) : nullptr;
  if (!v || !v->is_string()) return unexpected(fmt::format("the feed's {} has no \"{}\" text", kPlatform, key));
  return std::string(v->get_string());
}
}  // namespace

std::optional<std::string> normalise_rfc3339(std::string_view s) {
  auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second || s[4] != '-' || s[7] != '-' ||
      (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || s[13] != ':' || s[16] != ':')
    return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
    return std::nullopt;
  std::size_t at = 19;
  std::string fraction;
  if (at < s.size() && s[at] == '.') {
    std::size_t end = s.find_first_not_of("0123456789", at + 1);
    if (end == std::string_view::npos || end == at + 1) return std::nullopt;
    fraction = std::string(s.substr(at + 1, std::min<std::size_t>(end - at - 1, 9)));
    at = end;
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string offset;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    offset = "Z";
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    auto oh = digits(s, at + 1, 2), om = digits(s, at + 4, 2);
    if (!oh || !om || s[at + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    offset = *oh == 0 && *om == 0 ? std::string("Z") : std::string(s.substr(at, 6));
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", *year, *month, *day, *hour, *minute, *second,
                     fraction.empty() ? "" : ".", fraction) +
         offset;
}

Expected<std::optional<FeedUpdate>, std::string> read_feed(unsigned status, std::string_view body,
                                                           const Version& running) {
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
  if (*date) {
    update.date = normalise_rfc3339(**date);
    if (!update.date) return unexpected(fmt::format("the update feed's pub_date '{}' is no RFC 3339 date", **date));
  }
  const json::value* platforms = o->if_contains("platforms");
  const json::value* entry = platforms && platforms->is_object() ? platforms->get_object().if_contains(kPlatform) : nullptr;
  if (!entry) return unexpected(fmt::format("the update feed has no update for {}", kPlatform));
  auto url = text_at(entry->if_object(), "url");
  if (!url) return unexpected(url.error());
  auto signature = text_at(entry->if_object(), "signature");
  if (!signature) return unexpected(signature.error());
  update.url = std::move(*url);
  update.signature = std::move(*signature);
  return std::optional<FeedUpdate>(std::move(update));
}

}  // namespace tessaryn::updater
