#pragma once
// Reading and changing objects of any kind: lists (virtual kinds included),
// one object by name, creation from YAML, patches, deletion, scaling, pod
// resize and the custom resource definition catalogue.
#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "base/json.hpp"
#include "command/command_error.hpp"
#include "command/invoke.hpp"
#include "k8s/api_resource.hpp"

namespace tessaryn {

struct TessarynState;

// Every object of the kind matching the selectors, converted for a virtual kind;
// Helm releases collapsed to their newest revision.
boost::asio::awaitable<Expected<json::array, CommandError>> list_objects(std::string context, std::string field_selector,
                                                                         std::string label_selector,
                                                                         TessarynState& state, std::string api_version,
                                                                         std::string kind, std::string ns);

// The same list as the JSON text of its array, written item by item as the
// answer arrives (no tree of the whole list is built).
boost::asio::awaitable<Expected<std::string, CommandError>> list_objects_text(std::string context,
                                                                              std::string field_selector,
                                                                              std::string label_selector,
                                                                              TessarynState& state,
                                                                              std::string api_version,
                                                                              std::string kind, std::string ns);

// The definitions grouped by spec.group.
boost::asio::awaitable<Expected<json::object, CommandError>> list_crd_groups(std::string context,
                                                                             TessarynState& state);

// "metadata.name=NAME" with the value escaped as a field-selector value.
std::string name_field_selector(std::string_view name);

// The path of the resolved kind's collection (or object, or subresource); the
// namespace segment only when ns is not empty. Names are percent-encoded.
Expected<std::string, CommandError> object_path(const ResolvedResource& r, const std::string& ns,
                                                const std::string& name = {}, const std::string& subresource = {});

// DeleteOptions as compact JSON, members in order.
std::string delete_options(bool force, bool orphan);

boost::asio::awaitable<void> cmd_list_resources(Invoke inv);
boost::asio::awaitable<void> cmd_get_resource(Invoke inv);
boost::asio::awaitable<void> cmd_list_crds(Invoke inv);
boost::asio::awaitable<void> cmd_create_resource(Invoke inv);
boost::asio::awaitable<void> cmd_patch_resource(Invoke inv);
boost::asio::awaitable<void> cmd_delete_resource(Invoke inv);
boost::asio::awaitable<void> cmd_scale_resource(Invoke inv);
boost::asio::awaitable<void> cmd_patch_pod_resize(Invoke inv);
// Rollouts through kubectl: back to a revision of the history (resolves with
// kubectl's output), and the promotion of a paused canary (resolves null).
boost::asio::awaitable<void> cmd_rollout_undo(Invoke inv);
boost::asio::awaitable<void> cmd_argo_rollout_promote(Invoke inv);

}  // namespace tessaryn
