#include "support/fake_control.hpp"

#include <gtest/gtest.h>

#include "fakes/apiserver/api.hpp"

namespace tessaryn::testing {

fakes::Reply fake_request(fakes::FakeApiServer& fake, const std::string& method, const std::string& target,
                          const std::string& body, const std::string& content_type) {
  fakes::Incoming in;
  in.method = method;
  in.target = target;
  in.headers["authorization"] = "Bearer " + fake.token();
  if (!body.empty()) in.headers["content-type"] = content_type;
  in.body = body;
  return fake.api().handle(in);
}

json::value fake_control(fakes::FakeApiServer& fake, const std::string& method, const std::string& path,
                         const json::value& body) {
  auto r = fake_request(fake, method, path, body.is_null() ? std::string() : json::serialize(body));
  EXPECT_LT(r.status, 300u) << path << ": " << r.body;
  return json::parse(r.body);
}

}  // namespace tessaryn::testing
