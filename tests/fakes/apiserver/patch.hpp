#pragma once
// The three patch kinds the fake applies: JSON Patch, JSON merge patch and a
// strategic merge that merges the common built-in lists by their key.
#include <string>

#include "base/json.hpp"

namespace tessaryn::fakes {

// Applies the operations to the document; on failure answers the reason and
// leaves the document as it was.
std::string apply_json_patch(json::value& document, const json::value& operations);

// The merge of the patch into the target: null members remove, objects merge, anything else replaces.
json::value merge_patch(json::value target, const json::value& patch);

// A merge patch in which the lists named by the built-in strategy table
// (containers by name and so on) merge element by element, and "$patch":
// "delete" in such an element removes the element of that key.
json::value strategic_merge_patch(json::value target, const json::value& patch);

}  // namespace tessaryn::fakes
