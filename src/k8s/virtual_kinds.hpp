#pragma once
// Kinds the UI uses that no API server serves under those names: each maps
// onto a served kind plus a converter applied to every served object.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace tessaryn {

using ObjectConverter = json::value (*)(json::value);

struct VirtualKind {
  std::string_view api_version;
  std::string_view kind;
  std::string_view served_api_version;
  std::string_view served_kind;
  ObjectConverter converter;
};

struct ServedKind {
  std::string api_version;
  std::string kind;
  ObjectConverter converter = nullptr;  // none for a served kind
};

ServedKind resolve_virtual_kind(std::string_view api_version, std::string_view kind);

json::value to_crd_summary(json::value crd);

// One object per Helm release key (the highest revision; the first on a tie),
// each under its stable uid. The order of the result is not defined. With a
// converter, the objects are converted one at a time as they are taken, and a
// revision that loses is dropped before the next is converted, so that no
// more is decoded at once than the kept releases and the one in hand.
std::vector<json::value> collapse_helm_releases(std::vector<json::value> releases, std::string_view context,
                                                const std::function<json::value(json::value)>& convert = {});

// The top-level "version" of a converted release as a signed 64-bit number (0 when it is not one).
std::int64_t release_revision(const json::value& object);

}  // namespace tessaryn
