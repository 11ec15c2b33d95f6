#pragma once
// Generated objects and churn: the plans behind POST /_fake/generate and
// /_fake/churn. The handler carries them out under its lock; a churn's
// operations fall due with the handler's clock and are taken whenever a
// request or a watch comes by, so its events keep their order and rate while
// anyone watches.
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "fakes/apiserver/catalogue.hpp"

namespace tessaryn::fakes {

using FakeClock = std::chrono::steady_clock;

// The most objects one generate or churn call makes.
inline constexpr std::int64_t kMostGenerated = 1'000'000;

// Fresh names "BASE-N": N counts per base from 1, skipping names taken.
class NameCounter {
 public:
  template <class Taken>
  std::string next(const std::string& base, Taken taken) {
    for (;;) {
      std::string name = base + "-" + std::to_string(++counts_[base]);
      if (!taken(name)) return name;
    }
  }

 private:
  std::map<std::string, std::uint64_t> counts_;
};

// The base of generated names: the template's name or generateName, else its kind in lower case.
std::string name_base(const json::object& object);

// A copy of the template for a new object: no uid, version, creation time or deletion mark.
json::object fresh_copy(const json::object& object, const std::string& ns, const std::string& name);

struct Churn {
  enum Op { Modify, Create, Delete };
  std::uint64_t id = 0;
  ResourceType type;
  // Creates go round them; empty: it changes objects of any namespace and
  // creates in the template's (or "default").
  std::vector<std::string> namespaces;
  json::object template_object;         // for creates
  double per_second = 0;
  std::int64_t total = 0;
  std::int64_t weights[3] = {1, 1, 1};
  FakeClock::time_point start;
  std::mt19937_64 random;
  // The objects it may modify or delete: those of its namespaces at the start and those it created.
  std::vector<std::pair<std::string, std::string>> known;
  std::int64_t done = 0;
  std::int64_t counts[3] = {0, 0, 0};
  bool stopped = false;

  // How many operations are due by `now` in all.
  std::int64_t due(FakeClock::time_point now) const;
  Op pick_op();
  json::object to_json() const;
};

}  // namespace tessaryn::fakes
