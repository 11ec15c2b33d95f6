#include "support/fake_control.hpp"

#include <gtest/gtest.h>

#include "fakes/apiserver/api.hpp"

namespace tessaryn::testing {

json::value fake_control(fakes::FakeApiServer& fake, const std::string& method, const std::string& path,
                         const json::value& body) {
  fakes::Incoming in;
  in.method = method;
  in.target = path;
  in.headers["authorization"] = "Bearer " + fake.token();
  if (!body.is_null()) in.body = json::serialize(body);
  auto r = fake.api().handle(in);
  EXPECT_LT(r.status, 300u) << path << ": " << r.body;
  return json::parse(r.body);
}

}  // namespace tessaryn::testing
