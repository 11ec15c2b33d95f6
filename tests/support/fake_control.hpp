#pragma once
// The in-process fake API server's control endpoint, called directly.
#include "base/json.hpp"
#include "fakes/apiserver/server.hpp"

namespace tessaryn::fakes {
struct Reply;
}

namespace tessaryn::testing {

// A request to the fake's handler as the token user; with a body, of that content type.
fakes::Reply fake_request(fakes::FakeApiServer& fake, const std::string& method, const std::string& target,
                          const std::string& body = {}, const std::string& content_type = "application/json");

// Sends the control request with the fake's control token; the answer's JSON body.
json::value fake_control(fakes::FakeApiServer& fake, const std::string& method, const std::string& path,
                         const json::value& body = nullptr);

}  // namespace tessaryn::testing
