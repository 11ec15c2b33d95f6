#pragma once
// Label selectors (equality and set-based) and field selectors, parsed from
// the labelSelector and fieldSelector query parameters.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace tessaryn::fakes {

class LabelSelector {
 public:
  enum class Op { Equals, NotEquals, In, NotIn, Exists, DoesNotExist };
  struct Requirement {
    std::string key;
    Op op;
    std::vector<std::string> values;
  };

  // nullopt and a message for a text that does not parse.
  static std::optional<LabelSelector> parse(std::string_view text, std::string& error);
  bool matches(const json::object& labels) const;

 private:
  std::vector<Requirement> requirements_;
};

class FieldSelector {
 public:
  struct Requirement {
    std::string path;  // dotted: metadata.name, spec.nodeName, status.phase
    bool equals;
    std::string value;
  };
  static std::optional<FieldSelector> parse(std::string_view text, std::string& error);
  bool matches(const json::object& object) const;

 private:
  std::vector<Requirement> requirements_;
};

// Whether the object's labels and fields satisfy both selectors.
bool selected(const json::object& object, const LabelSelector& labels, const FieldSelector& fields);

// The value at a dotted path as text ("" when absent; numbers and booleans as JSON).
std::string field_value(const json::object& object, std::string_view path);

}  // namespace tessaryn::fakes
