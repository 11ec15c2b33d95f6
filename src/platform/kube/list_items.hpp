#pragma once
// A list answer read as it arrives and kept as items, not as one tree: each
// element of the top-level "items" array is handed on as soon as its last
// byte has been read, so a list never needs more memory than one item (and
// what the receiver keeps of the others). The whole text is still checked as
// JSON, with the bounds of our reader (json_read_options), and each item is
// exactly the value a whole-text parse would hold at that place.
#include <cstddef>
#include <memory>
#include <string_view>

#include "base/json.hpp"

namespace tessaryn::kube {

class ListItemSink {
 public:
  virtual ~ListItemSink() = default;
  // The length of the answer, when the server announced it (before any item).
  virtual void expect(std::size_t) {}
  virtual void item(json::value value) = 0;
  // The root's "metadata" when it is an object (resourceVersion, continue),
  // whenever it comes in the text; a later one replaces it.
  virtual void metadata(json::value) {}
  // A later "items" member replaces the earlier one (as in a whole-text
  // parse, the last of equal keys wins): what was handed on is void.
  virtual void restart() = 0;
};

class ListItemReader {
 public:
  explicit ListItemReader(ListItemSink& sink);
  ~ListItemReader();
  ListItemReader(const ListItemReader&) = delete;
  ListItemReader& operator=(const ListItemReader&) = delete;

  // The next bytes; false once the text cannot be JSON (see error()).
  bool write(std::string_view bytes);
  // After the last bytes; false when the text is no JSON document.
  bool finish();
  json::error_code error() const;
  // After finish(): the text is an object whose "items" is an array or null.
  bool has_items() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaryn::kube
