/*
 * Builds a JSON value from parser events and refuses bad input as it appears. parse_strict_json
 * hands the whole text to one parser, whose events reach Builder; each finished value goes through
 * add, into the innermost open container or, with none open, into result. Closing a container adds
 * it to its parent in the same way. stack and keys grow and shrink together, so the last entries
 * of both belong to the same container.
 */
#include "base/strict_json.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <fmt/format.h>

#include "base/json_handler.hpp"

#include <charconv>
#include <optional>
#include <vector>

namespace tessaryn {

namespace {

// Builds the value while it is read, so that duplicates and depth can be
// refused where they occur.
struct Builder : JsonHandlerBase {
  std::size_t max_depth = 128;
  RepeatedKeys repeated = RepeatedKeys::Refuse;
  std::vector<json::value> stack;     // open arrays and objects
  std::vector<std::string> keys;      // the pending key of each open container
  std::string part;                   // string or key being read
  std::string number;                 // the number token being read
  std::optional<json::value> result;
  std::string failure;

  // Setting ec and returning false stops the parser. The text is kept apart in failure because an
  // error code cannot carry details such as the key.
  bool fail(json::error_code& ec, std::string text) {
    failure = std::move(text);
    ec = json::error::syntax;
    return false;
  }

  bool add(json::value v, json::error_code& ec) {
    if (stack.empty()) {
      result = std::move(v);
      return true;
    }
    auto& top = stack.back();
    if (top.is_array()) {
      top.get_array().push_back(std::move(v));
      return true;
    }
    auto& obj = top.get_object();
    // Each open container has its own pending key. In {"a":{"b":1}} keys holds "a" and "b" while
    // the inner object is read; closing that object pops "b", and it is added under "a".
    const std::string& key = keys.back();
    if (repeated == RepeatedKeys::KeepLast) {
      obj[key] = std::move(v);
      return true;
    }
    if (obj.contains(key)) return fail(ec, fmt::format("duplicate key `{}`", key));
    obj.emplace(key, std::move(v));
    return true;
  }

  bool open(json::value container, json::error_code& ec) {
    // The container about to open is counted too: with max_depth 3, [[1]] passes and [[[1]]] is
    // refused, as two are already open at the third bracket.
    if (stack.size() + 1 >= max_depth) return fail(ec, "recursion limit exceeded");
    stack.push_back(std::move(container));
    keys.emplace_back();
    return true;
  }

  bool close(json::error_code& ec) {
    // The container leaves the stack before add runs, so that add sees the parent on top.
    json::value v = std::move(stack.back());
    stack.pop_back();
    keys.pop_back();
    return add(std::move(v), ec);
  }

  bool on_array_begin(json::error_code& ec) { return open(json::array(), ec); }
  bool on_array_end(std::size_t, json::error_code& ec) { return close(ec); }
  bool on_object_begin(json::error_code& ec) { return open(json::object(), ec); }
  bool on_object_end(std::size_t, json::error_code& ec) { return close(ec); }
  bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
    part.append(s.data(), s.size());
    return true;
  }
  // Receives the last piece of a string whose earlier pieces came through on_string_part. part
  // must be empty afterwards, because the next string or key starts by appending to it.
  bool on_string(json::string_view s, std::size_t, json::error_code& ec) {
    part.append(s.data(), s.size());
    json::value v(part);
    part.clear();
    return add(std::move(v), ec);
  }
  bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
    part.append(s.data(), s.size());
    return true;
  }
  bool on_key(json::string_view s, std::size_t, json::error_code&) {
    part.append(s.data(), s.size());
    keys.back() = std::move(part);
    part.clear();
    return true;
  }
  bool on_int64(std::int64_t i, json::string_view, json::error_code& ec) {
    // An integer's digits may have come in through on_number_part; left in place, they would be
    // put in front of the next fractional number.
    number.clear();
    return add(i, ec);
  }
  bool on_uint64(std::uint64_t u, json::string_view, json::error_code& ec) {
    number.clear();
    return add(u, ec);
  }
  bool on_number_part(json::string_view s, json::error_code&) {
    number.append(s.data(), s.size());
    return true;
  }
  bool on_double(double d, json::string_view s, json::error_code& ec) {
    // The parser's own conversion is not always the nearest double.
    number.append(s.data(), s.size());
    double exact = 0;
    auto [end, err] = std::from_chars(number.data(), number.data() + number.size(), exact);
    // The parser's value stays when from_chars reports an error or stops before the token's end.
    if (err == std::errc() && end == number.data() + number.size()) d = exact;
    number.clear();
    return add(d, ec);
  }
  bool on_bool(bool b, json::error_code& ec) { return add(b, ec); }
  bool on_null(json::error_code& ec) { return add(nullptr, ec); }
};

}  // namespace

std::variant<json::value, StrictJsonError> parse_strict_json(std::string_view text, std::size_t max_depth,
                                                             RepeatedKeys repeated) {
  json::parse_options opts;
  opts.max_depth = max_depth + 1;  // our own check comes first and names the failure
  json::basic_parser<Builder> parser(opts);
  parser.handler().max_depth = max_depth;
  parser.handler().repeated = repeated;
  json::error_code ec;
  // false says that no more input follows, so a text that breaks off is an error.
  std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  // The parser stops after one complete value; bytes left over, such as the 2 in "1 2", are
  // refused here.
  if (!ec && used < text.size()) ec = json::error::extra_data;
  if (ec) {
    std::string message = parser.handler().failure.empty() ? ec.message() : parser.handler().failure;
    return StrictJsonError{std::move(message)};
  }
  // Without an error the outermost value is complete, so result is set.
  return std::move(*parser.handler().result);
}

}  // namespace tessaryn
