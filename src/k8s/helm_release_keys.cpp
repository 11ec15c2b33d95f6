/*
 * Walks JSON text without building a value, keeping just enough structure to notice a field given
 * twice in one record. The parser calls KeyScan's handlers in document order: a key sets `next`,
 * the value after it either pushes that record onto `open` or clears it, and a closing bracket
 * pops. A repeat makes the handler fail the parse, and repeated_release_field then moves the
 * message out of the handler.
 */
#include "k8s/helm_release_keys.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <fmt/format.h>

#include <array>
#include <span>
#include <vector>

#include "base/json.hpp"

namespace tessaryn {

namespace {

enum class Record { None, Release, Info, Chart, Metadata };

// The fields of each record, in declaration order; a field's bit in `seen` is its index.
std::span<const std::string_view> fields_of(Record r) {
  // Static storage keeps the returned spans valid after the call. A field's position here is its
  // bit in `seen`, so a list must not outgrow the bits of an unsigned.
  static constexpr std::array<std::string_view, 7> release{"name", "namespace", "version", "info",
                                                           "chart", "config", "manifest"};
  static constexpr std::array<std::string_view, 5> info{"first_deployed", "last_deployed", "description", "status",
                                                        "notes"};
  static constexpr std::array<std::string_view, 2> chart{"metadata", "values"};
  static constexpr std::array<std::string_view, 6> metadata{"name", "version", "appVersion", "home", "description",
                                                            "icon"};
  switch (r) {
    case Record::Release: return release;
    case Record::Info: return info;
    case Record::Chart: return chart;
    case Record::Metadata: return metadata;
    case Record::None: break;
  }
  return {};
}

// The record a field's value is read into.
Record child_of(Record r, std::string_view field) {
  // The parent counts as well as the name: "metadata" is a record directly under a chart, while an
  // "info" inside config yields None and its keys go unchecked.
  if (r == Record::Release && field == "info") return Record::Info;
  if (r == Record::Release && field == "chart") return Record::Chart;
  if (r == Record::Chart && field == "metadata") return Record::Metadata;
  return Record::None;
}

// Follows the open objects and arrays; only keys of record objects are looked at.
struct KeyScan {
  // Boost.JSON requires these four limits of a handler; the largest size_t leaves sizes
  // unrestricted in practice.
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  struct Open {
    Record record;
    unsigned seen = 0;
  };
  std::vector<Open> open;
  // Starts as Release so that the root object is checked as the release.
  Record next = Record::Release;  // what the next value is read into
  std::string key;
  std::optional<std::string> repeated;

  bool value() {
    next = Record::None;
    return true;
  }
  bool begin() {
    // The push has to come before value() clears `next`. An array opened for a record field takes
    // the record too, but its elements then get None, so objects inside it are not checked.
    open.push_back({next});
    return value();
  }
  bool end() {
    open.pop_back();
    return true;
  }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  bool on_array_begin(json::error_code&) { return begin(); }
  bool on_array_end(std::size_t, json::error_code&) { return end(); }
  bool on_object_begin(json::error_code&) { return begin(); }
  bool on_object_end(std::size_t, json::error_code&) { return end(); }
  bool on_string_part(json::string_view, std::size_t, json::error_code&) { return true; }
  bool on_string(json::string_view, std::size_t, json::error_code&) { return value(); }
  bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
    // A long key can arrive in pieces. They collect here until on_key adds the last one, and
    // on_key empties `key` so that the next key does not start with this one's text.
    key.append(s.data(), s.size());
    return true;
  }
  bool on_key(json::string_view s, std::size_t, json::error_code& ec) {
    key.append(s.data(), s.size());
    Open& top = open.back();
    auto fields = fields_of(top.record);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i] != key) continue;
      // For example, "version" is index 2 of a release: its first appearance sets bit 4, and a
      // second one in the same object finds that bit set. Another object has its own `seen`.
      if (top.seen & (1u << i)) {
        repeated = fmt::format("duplicate field `{}`", key);
        // A handler that returns false must also set an error code; which code it is doesn't
        // matter, as the caller looks at `repeated` alone.
        ec = json::error::syntax;
        return false;
      }
      top.seen |= 1u << i;
    }
    next = child_of(top.record, key);
    key.clear();
    return true;
  }
  bool on_number_part(json::string_view, json::error_code&) { return true; }
  bool on_int64(std::int64_t, json::string_view, json::error_code&) { return value(); }
  bool on_uint64(std::uint64_t, json::string_view, json::error_code&) { return value(); }
  bool on_double(double, json::string_view, json::error_code&) { return value(); }
  bool on_bool(bool, json::error_code&) { return value(); }
  bool on_null(json::error_code&) { return value(); }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }
};

// Deeper documents are left to the reader, which bounds depth itself.
constexpr std::size_t kScanDepth = 512;

}  // namespace

std::optional<std::string> repeated_release_field(std::string_view json_text) {
  json::parse_options opts;
  // Raises Boost.JSON's default limit of 32 levels, which would otherwise end the scan early in
  // deeply nested values.
  opts.max_depth = kScanDepth;
  json::basic_parser<KeyScan> parser(opts);
  json::error_code ec;
  // The false says that no more text follows. `ec` is not read: a syntax or depth error met before
  // a repeat leaves `repeated` empty, which is the nullopt result.
  parser.write_some(false, json_text.data(), json_text.size(), ec);
  return std::move(parser.handler().repeated);
}

}  // namespace tessaryn
