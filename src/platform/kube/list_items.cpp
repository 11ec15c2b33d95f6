#include "platform/kube/list_items.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <fmt/format.h>

#include <string>

#include "base/json_read.hpp"
#include "base/text.hpp"
#include "base/timings.hpp"

namespace tessaryn::kube {

namespace {

// The errors of a single value that is longer than any real object holds.
enum class TooLong { String = 1, Number };

class TooLongCategory : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "list answer"; }
  std::string message(int e) const override {
    return fmt::format("a {} longer than {}", e == static_cast<int>(TooLong::Number) ? "number" : "string",
                       byte_size_text(timings().json_value_limit));
  }
};

json::error_code too_long(TooLong what) {
  static const TooLongCategory category;
  return {static_cast<int>(what), category};
}

// Builds each element of the root's "items" with a value stack, as
// json::parser builds a whole document, and ignores everything else.
struct ListHandler {
  static constexpr std::size_t max_object_size = json::object::max_size();
  static constexpr std::size_t max_array_size = json::array::max_size();
  static constexpr std::size_t max_key_size = json::string::max_size();
  static constexpr std::size_t max_string_size = json::string::max_size();

  // What the root's "items" member held.
  enum class Items { Missing, Array, Null, Other };

  explicit ListHandler(ListItemSink& s) : sink(s), value_limit(timings().json_value_limit) { stack.reset(); }

  ListItemSink& sink;
  std::size_t value_limit;  // the longest string, key or number
  std::size_t number_size = 0;  // of the number being read, before its last part
  json::value_stack stack;
  std::size_t depth = 0;  // containers open
  bool root_object = false;
  bool at_items = false;     // the root member being read is "items"
  bool items_open = false;   // inside the root's "items" array
  bool at_metadata = false;  // the root member being read is "metadata"
  bool metadata_open = false;  // inside the root's "metadata" object
  Items items = Items::Missing;
  std::string root_key;

  // Inside an element of the items array (depth 2 is the array itself).
  bool in_item() const { return items_open && depth >= 2; }
  // Building a value: an element of the items, or the root's metadata.
  bool building() const { return in_item() || (metadata_open && depth >= 2); }

  void item_done() {
    sink.item(stack.release());
    stack.reset();
  }
  // A value that starts at the root member "items" decides what it is.
  void items_value(Items kind) {
    if (items != Items::Missing) sink.restart();
    items = kind;
  }
  // A scalar value where it stands.
  template <class Push>
  bool scalar(Items as_items, Push push) {
    if (in_item()) {
      push();
      if (depth == 2) item_done();
    } else if (building()) {
      push();
    } else if (depth == 1 && at_items) {
      items_value(as_items);
    }
    return true;
  }
  bool open(bool array) {
    if (depth == 0) root_object = !array;
    else if (depth == 1 && at_items && !items_open) {
      items_value(array ? Items::Array : Items::Other);
      items_open = array;
    } else if (depth == 1 && at_metadata && !array) {
      metadata_open = true;
    }
    ++depth;
    return true;
  }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  bool on_object_begin(json::error_code&) { return open(false); }
  bool on_object_end(std::size_t n, json::error_code&) {
    --depth;
    if (metadata_open && depth == 1) {
      metadata_open = false;
      stack.push_object(n);
      sink.metadata(stack.release());
      stack.reset();
      return true;
    }
    if (building()) {
      stack.push_object(n);
      if (depth == 2 && items_open) item_done();
    }
    return true;
  }
  bool on_array_begin(json::error_code&) { return open(true); }
  bool on_array_end(std::size_t n, json::error_code&) {
    --depth;
    if (items_open && depth == 1) {
      items_open = false;
    } else if (building()) {
      stack.push_array(n);
      if (depth == 2 && items_open) item_done();
    }
    return true;
  }
  // A string or key part that takes it past the limit fails the text there.
  bool within_limit(std::size_t n, json::error_code& ec) {
    if (n <= value_limit) return true;
    ec = too_long(TooLong::String);
    return false;
  }
  // The same for a number, whose parts do not tell their total.
  bool number_within_limit(std::size_t part, bool last, json::error_code& ec) {
    std::size_t n = number_size + part;
    number_size = last ? 0 : n;
    if (n <= value_limit) return true;
    ec = too_long(TooLong::Number);
    return false;
  }

  bool on_key_part(json::string_view s, std::size_t n, json::error_code& ec) {
    if (!within_limit(n, ec)) return false;
    if (building()) stack.push_chars(s);
    else if (depth == 1) root_key.append(s.data(), s.size());
    return true;
  }
  bool on_key(json::string_view s, std::size_t n, json::error_code& ec) {
    if (!within_limit(n, ec)) return false;
    if (building()) {
      stack.push_key(s);
    } else if (depth == 1) {
      root_key.append(s.data(), s.size());
      at_items = root_key == "items";
      at_metadata = root_key == "metadata";
      root_key.clear();
    }
    return true;
  }
  bool on_string_part(json::string_view s, std::size_t n, json::error_code& ec) {
    if (!within_limit(n, ec)) return false;
    if (building()) stack.push_chars(s);
    return true;
  }
  bool on_string(json::string_view s, std::size_t n, json::error_code& ec) {
    if (!within_limit(n, ec)) return false;
    return scalar(Items::Other, [&] { stack.push_string(s); });
  }
  bool on_number_part(json::string_view s, json::error_code& ec) { return number_within_limit(s.size(), false, ec); }
  bool on_int64(std::int64_t i, json::string_view s, json::error_code& ec) {
    if (!number_within_limit(s.size(), true, ec)) return false;
    return scalar(Items::Other, [&] { stack.push_int64(i); });
  }
  bool on_uint64(std::uint64_t u, json::string_view s, json::error_code& ec) {
    if (!number_within_limit(s.size(), true, ec)) return false;
    return scalar(Items::Other, [&] { stack.push_uint64(u); });
  }
  bool on_double(double d, json::string_view s, json::error_code& ec) {
    if (!number_within_limit(s.size(), true, ec)) return false;
    return scalar(Items::Other, [&] { stack.push_double(d); });
  }
  bool on_bool(bool b, json::error_code&) {
    return scalar(Items::Other, [&] { stack.push_bool(b); });
  }
  bool on_null(json::error_code&) {
    return scalar(Items::Null, [&] { stack.push_null(); });
  }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }
};

}  // namespace

struct ListItemReader::Impl {
  explicit Impl(ListItemSink& sink) : parser(json_read_options(), sink) {}
  json::basic_parser<ListHandler> parser;
  ParseStack stack;
  json::error_code ec;
  std::size_t bytes = 0;
  bool finished = false;

  // One piece into the parser, on a stack that holds however deep it resumes.
  void feed(bool more, std::string_view piece) {
    stack.run(parser.handler().depth, piece, [&] {
      std::size_t used = parser.write_some(more, piece.data(), piece.size(), ec);
      if (!ec && used < piece.size()) ec = json::error::extra_data;
    });
  }
};

ListItemReader::ListItemReader(ListItemSink& sink) : impl_(std::make_unique<Impl>(sink)) {}
ListItemReader::~ListItemReader() = default;

bool ListItemReader::write(std::string_view bytes) {
  auto& s = *impl_;
  if (s.ec) return false;
  if (bytes.empty()) return true;
  s.bytes += bytes.size();
  s.feed(true, bytes);
  return !s.ec;
}

bool ListItemReader::finish() {
  auto& s = *impl_;
  s.finished = true;
  // No text at all reads as no list (an empty answer is no document, but
  // it is not a broken one either).
  if (s.ec || s.bytes == 0) return !s.ec;
  s.feed(false, {});
  return !s.ec;
}

json::error_code ListItemReader::error() const { return impl_->ec; }

bool ListItemReader::has_items() const {
  const auto& h = impl_->parser.handler();
  return impl_->finished && !impl_->ec && h.root_object &&
         (h.items == ListHandler::Items::Array || h.items == ListHandler::Items::Null);
}

}  // namespace tessaryn::kube
