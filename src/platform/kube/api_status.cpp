/*
 * Picks the members of a Kubernetes Status out of an error body while parsing it, without building
 * a JSON tree. The parser calls the handlers in document order; depth and field tell them which
 * member a value belongs to, and the results gather in out. Members are stored as they arrive, so
 * a body cut short still yields those before the cut. read_status() drives the parse and answers
 * nothing unless the kind was "Status".
 */
#include "platform/kube/api_status.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include "base/json_handler.hpp"

namespace tessaryn::kube {

namespace {

// Keeps the top-level members a Status message needs and skips the rest.
struct StatusScan : JsonHandlerBase {
  enum class Field { None, Kind, Message, Reason, Code, Details, DetailsKind, DetailsName };
  // Objects and arrays open at this point: 1 directly inside the outermost one.
  int depth = 0;
  std::string key;
  Field field = Field::None;  // the top-level (or details) member whose value comes next
  bool in_details = false;    // inside the top-level "details" object
  std::string text;           // the string value being read
  bool in_message = false;
  bool is_status = false;
  StatusBody out;

  static Field field_of(std::string_view k) {
    if (k == "kind") return Field::Kind;
    if (k == "message") return Field::Message;
    if (k == "reason") return Field::Reason;
    if (k == "code") return Field::Code;
    if (k == "details") return Field::Details;
    return Field::None;
  }
  // The depth check keeps out members of the same name further down, such as a "message" inside an
  // entry of the details.
  bool top_value() const { return depth == 1 && field != Field::None; }
  bool details_value() const { return in_details && depth == 2 && field != Field::None; }
  // The end handlers lower depth before calling this, so a member whose value is an object or
  // array is closed too.
  void value_done() {
    if (depth == 1 || (in_details && depth == 2)) field = Field::None;
  }

  bool on_object_begin(json::error_code&) {
    ++depth;
    if (depth == 2 && field == Field::Details) {
      in_details = true;
      field = Field::None;
    }
    return true;
  }
  bool on_object_end(std::size_t, json::error_code&) {
    --depth;
    if (depth == 1) in_details = false;
    value_done();
    return true;
  }
  bool on_array_begin(json::error_code&) {
    ++depth;
    return true;
  }
  bool on_array_end(std::size_t, json::error_code&) {
    --depth;
    value_done();
    return true;
  }
  // The parser may deliver a key in parts; they gather here and on_key adds the last.
  bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
    if (depth == 1 || (in_details && depth == 2)) key.append(s.data(), s.size());
    return true;
  }
  bool on_key(json::string_view s, std::size_t, json::error_code&) {
    if (depth != 1 && !(in_details && depth == 2)) return true;
    key.append(s.data(), s.size());
    if (depth == 1) field = field_of(key);
    else field = key == "kind" ? Field::DetailsKind : key == "name" ? Field::DetailsName : Field::None;
    key.clear();
    return true;
  }
  bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
    if (!top_value() && !details_value()) return true;
    text.append(s.data(), s.size());
    if (field == Field::Message) {
      // Stored already here, because a cut body may never get to on_string. If it does not,
      // in_message stays set and marks the message as cut.
      out.message = text;
      in_message = true;
    }
    return true;
  }
  bool on_string(json::string_view s, std::size_t, json::error_code&) {
    if (details_value()) {
      text.append(s.data(), s.size());
      if (field == Field::DetailsKind) out.details_kind = std::move(text);
      else out.details_name = std::move(text);
      text.clear();
    } else if (top_value()) {
      text.append(s.data(), s.size());
      // The kind may come after other members, so those are kept regardless and is_status is
      // judged at the end.
      if (field == Field::Kind) is_status = text == "Status";
      else if (field == Field::Message) out.message = std::move(text);
      else if (field == Field::Reason) out.reason = std::move(text);
      text.clear();
      in_message = false;
    }
    value_done();
    return true;
  }
  bool on_int64(std::int64_t v, json::string_view, json::error_code&) {
    if (top_value() && field == Field::Code) out.code = v;
    value_done();
    return true;
  }
  // Integers too large for int64 come here, so such a code is dropped.
  bool on_uint64(std::uint64_t, json::string_view, json::error_code&) {
    value_done();
    return true;
  }
  bool on_double(double, json::string_view, json::error_code&) {
    value_done();
    return true;
  }
  bool on_bool(bool, json::error_code&) {
    value_done();
    return true;
  }
  bool on_null(json::error_code&) {
    value_done();
    return true;
  }
};

}  // namespace

std::optional<StatusBody> read_status(std::string_view body, bool complete) {
  json::parse_options opts;
  opts.max_depth = 64;  // far beyond a Status's details; the parser recurses
  json::basic_parser<StatusScan> parser(opts);
  json::error_code ec;
  // For a cut body the parser is told that more follows, so running out of input is no error.
  std::size_t used = parser.write_some(!complete, body.data(), body.size(), ec);
  // Anything left after the JSON value means that the body as a whole is no Status.
  if (!ec && complete && used < body.size()) ec = json::error::extra_data;
  auto& scan = parser.handler();
  if (ec || !scan.is_status) return std::nullopt;
  scan.out.message_cut = scan.in_message;
  return std::move(scan.out);
}

}  // namespace tessaryn::kube
