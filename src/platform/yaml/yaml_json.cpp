/*
 * Loads the whole text first, so that a second document is refused before anything is converted.
 * An empty stream gives null without an error, and an exception of the YAML library ends as the
 * error text.
 */
#include "platform/yaml/yaml_json.hpp"

#include <yaml-cpp/yaml.h>

#include "platform/kube/yaml_json.hpp"

namespace tessaryn::yaml {

ParseResult parse_single_document(std::string_view text) {
  ParseResult r;
  try {
    auto docs = YAML::LoadAll(std::string(text));
    if (docs.size() > 1) {
      r.error = "deserializing from YAML containing more than one document is not supported";
      return r;
    }
    if (docs.empty()) {
      r.value = nullptr;
      return r;
    }
    std::string reason;
    auto v = kube::yaml_to_json(docs[0], &reason);
    if (!v) r.error = reason;
    else r.value = std::move(*v);
  } catch (const YAML::Exception& e) {
    r.error = e.what();
  }
  return r;
}

}  // namespace tessaryn::yaml
