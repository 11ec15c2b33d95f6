#pragma once
// Server-side printing: meta.k8s.io Table answers with the columns clients
// show for a type, and PartialObjectMetadata answers.
#include <string>
#include <vector>

#include "base/json.hpp"
#include "fakes/apiserver/catalogue.hpp"

namespace tessaryn::fakes {

enum class IncludeObject { None, Metadata, Object };

json::object render_table(const ResourceType& type, const std::vector<const json::object*>& items,
                          IncludeObject include, std::string_view table_version);
json::object partial_metadata(const json::object& object, std::string_view meta_version = "v1");

}  // namespace tessaryn::fakes
