#pragma once
// The one reader of JSON that comes from outside the program: API answers, watch
// lines, page messages, plugin output, release data, files we keep. Nesting is
// bounded at json_max_depth levels, far beyond what real objects need (custom
// resource schemas go past 32) while a hostile text still cannot grow the
// thread's stack without end. Values this deep must be written with the
// writers of base/json.hpp and dropped with release_json, which do not recurse.
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <functional>
#include <string_view>

#include "base/json.hpp"

namespace tessaryn {

inline constexpr std::size_t json_max_depth = 10000;

// The options every reader of outside JSON uses (json::parser, stream_parser).
const json::parse_options& json_read_options();

// Runs fn, which parses text with Boost.JSON, where the parser's recursion
// fits however deep text nests: on the calling thread for a text too small to
// nest deep, else on a stack of its own. Exceptions from fn pass through.
void on_parse_stack(std::string_view text, const std::function<void()>& fn);

// A parse stack kept for many runs, for a parser fed piece by piece: a
// resumed Boost.JSON parser descends again through every level still open,
// so each piece runs on this stack unless the levels open before it and the
// brackets in it stay few.
class ParseStack {
 public:
  ParseStack() = default;
  ParseStack(const ParseStack&) = delete;
  ParseStack& operator=(const ParseStack&) = delete;
  ~ParseStack();
  void run(std::size_t open_levels, std::string_view piece, const std::function<void()>& fn);

 private:
  void* stack_ = nullptr;
};

// One JSON text; ec is set (and null returned) when it is not one, or nests
// deeper than json_max_depth.
json::value read_json(std::string_view text, boost::system::error_code& ec);
// The same, throwing boost::system::system_error.
json::value read_json(std::string_view text);

}  // namespace tessaryn
