#pragma once
// Changes to the child-environment snapshot for one test; the snapshot the
// test began with is put back at the end.
#include <string>

#include "platform/process/environment.hpp"

namespace tessaryn::testing {

class ScopedEnvironment {
 public:
  ScopedEnvironment() : saved_(process::environment_snapshot()) {}
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() { process::replace_environment(*saved_); }

  void set(const std::string& name, const std::string& value) {
    auto env = *process::environment_snapshot();
    env.insert_or_assign(name, value);
    process::replace_environment(std::move(env));
  }
  void unset(const std::string& name) {
    auto env = *process::environment_snapshot();
    env.erase(name);
    process::replace_environment(std::move(env));
  }

 private:
  process::EnvironmentSnapshot saved_;
};

}  // namespace tessaryn::testing
