#pragma once
// A test whose application reaches the fake API server through one
// kubeconfig file with the context "dev".
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "fakes/apiserver/server.hpp"
#include "support/kube_support.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace tessaryn::testing {

class FakeContextTest : public ::testing::Test {
 protected:
  fakes::FakeApiServer fake;
  TempDir dir;
  std::shared_ptr<TestApp> app = std::make_shared<TestApp>();

  void SetUp() override {
    fake.start();
    auto file = dir.write("config", fake_token_kubeconfig(fake, {"dev"}));
    app->state = state_with_kubeconfig(file);
    app->paths.config_dir = dir / "cfg";
    std::filesystem::create_directories(app->paths.config_dir);
  }
};

}  // namespace tessaryn::testing
