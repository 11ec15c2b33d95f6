#pragma once
// The in-process fake API server's control endpoint, called directly.
#include "base/json.hpp"
#include "fakes/apiserver/server.hpp"

namespace tessaryn::testing {

// Sends the control request with the fake's control token; the answer's JSON body.
json::value fake_control(fakes::FakeApiServer& fake, const std::string& method, const std::string& path,
                         const json::value& body = nullptr);

}  // namespace tessaryn::testing
