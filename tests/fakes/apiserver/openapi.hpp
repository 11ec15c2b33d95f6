#pragma once
// The OpenAPI v3 documents the fake serves, built from its catalogue: the
// index of group versions, and per group version a PATCH path for each kind
// that names the kind and takes fieldValidation (so clients leave validation
// to the server), with a schema for each kind. The common kinds have schemas
// that list their top-level and metadata fields; the rest accept any field.
#include <optional>
#include <string>

#include "base/json.hpp"
#include "fakes/apiserver/catalogue.hpp"

namespace tessaryn::fakes {

json::object openapi_index(const Catalogue& catalogue);
// nullopt for a group version the catalogue does not serve.
std::optional<json::object> openapi_document(const Catalogue& catalogue, const std::string& group,
                                             const std::string& version);
// The dotted path of the first field the kind's schema does not know, or "".
std::string unknown_field(const ResourceType& type, const json::object& object);

}  // namespace tessaryn::fakes
