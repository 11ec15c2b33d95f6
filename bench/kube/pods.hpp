/*
 * Builds a pod as JSON from its index alone, with no clock, random numbers or shared state, so the
 * same index gives the same pod in any run or process. Callers loop over a range of indexes and
 * hand the results to the fake API server. Names differ from index to index, while namespace, node
 * and shard repeat in short cycles, which spreads the pods as in a real cluster.
 */
#pragma once
// A pod of realistic size for list benchmarks: two containers with ports,
// environment, resources and mounts, labels, annotations and an owner.
#include <fmt/format.h>

#include "base/json.hpp"

namespace tessaryn {

inline json::object bench_pod(int i) {
  // Padded to five digits, so names sort in index order up to 99999; larger indexes get longer
  // names that are still distinct.
  std::string name = fmt::format("web-{:05}", i);
  json::array containers;
  // The containers differ in name and port alone: app-0 on 8080 and app-1 on 8081. Both mount
  // "data", the volume declared in the spec below.
  for (int c = 0; c < 2; ++c)
    containers.push_back(json::object{
        {"name", fmt::format("app-{}", c)},
        {"image", "registry.example.com/team/app:1.2.3"},
        {"ports", json::array{json::object{{"containerPort", 8080 + c}, {"protocol", "TCP"}}}},
        {"env", json::array{json::object{{"name", "MODE"}, {"value", "production"}},
                            json::object{{"name", "REGION"}, {"value", "eu-west-1"}}}},
        {"resources", json::object{{"requests", json::object{{"cpu", "100m"}, {"memory", "128Mi"}}},
                                   {"limits", json::object{{"cpu", "500m"}, {"memory", "512Mi"}}}}},
        {"volumeMounts", json::array{json::object{{"name", "data"}, {"mountPath", "/var/lib/app"}}}},
    });
  // Owner, start time and conditions are the same for all pods, so the size of a pod hardly
  // depends on its index.
  return json::object{
      {"apiVersion", "v1"},
      {"kind", "Pod"},
      {"metadata", json::object{{"name", name},
                                {"namespace", fmt::format("team-{}", i % 20)},
                                {"labels", json::object{{"app", "web"}, {"tier", "frontend"}, {"shard", i % 7}}},
                                {"annotations", json::object{{"example.com/owner", "platform-team"},
                                                             {"example.com/revision", std::to_string(i)}}},
                                {"ownerReferences", json::array{json::object{{"apiVersion", "apps/v1"},
                                                                             {"kind", "ReplicaSet"},
                                                                             {"name", "web-5d8f7c9b6"},
                                                                             {"uid", "0b7f3c1e-1111-2222-3333-444455556666"},
                                                                             {"controller", true}}}}}},
      {"spec", json::object{{"containers", std::move(containers)},
                            {"nodeName", fmt::format("node-{}", i % 50)},
                            {"serviceAccountName", "default"},
                            {"volumes", json::array{json::object{{"name", "data"}, {"emptyDir", json::object{}}}}}}},
      {"status", json::object{{"phase", "Running"},
                              {"podIP", fmt::format("10.{}.{}.{}", i / 65536 % 256, i / 256 % 256, i % 256)},
                              {"startTime", "2024-05-01T10:00:00Z"},
                              {"conditions", json::array{json::object{{"type", "Ready"}, {"status", "True"}},
                                                         json::object{{"type", "PodScheduled"}, {"status", "True"}}}}}},
  };
}

}  // namespace tessaryn
