#pragma once
// YAML nodes as JSON values. Plain scalars are typed by the YAML 1.2 core
// schema (null, booleans, integers, floats, else text); quoted or tagged
// scalars are texts. Mapping keys are taken as texts.
#include <yaml-cpp/yaml.h>

#include <optional>
#include <string>

#include "base/json.hpp"

namespace tessaryn::kube {

// The JSON value of a node; nullopt with a reason when the node nests too
// deeply or expands (through aliases) into too many nodes.
std::optional<json::value> yaml_to_json(const YAML::Node& node, std::string* reason = nullptr);

// A scalar typed by the core schema.
json::value yaml_scalar_value(const YAML::Node& scalar);

// True for the plain scalars that stand for null ("", "~", "null", "Null", "NULL").
bool yaml_is_null(const YAML::Node& node);

}  // namespace tessaryn::kube
