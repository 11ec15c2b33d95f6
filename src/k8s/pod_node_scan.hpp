#pragma once
// Counts the distinct nodes of a pod list while its body arrives: only the
// node names are kept, so a list of every pod of a large cluster is never
// held whole.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace tessaryn {

class PodNodeScan {
 public:
  PodNodeScan();
  ~PodNodeScan();
  PodNodeScan(const PodNodeScan&) = delete;
  PodNodeScan& operator=(const PodNodeScan&) = delete;

  // The next bytes of the body; false once it cannot be a pod list.
  bool write(std::string_view bytes);
  // After the last bytes: the number of distinct non-empty spec.nodeName of
  // the items; nullopt when the body is no pod list (an "items" array of
  // objects whose spec and nodeName are null or of their types).
  std::optional<std::uint32_t> finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The same over a whole body.
std::optional<std::uint32_t> count_pod_list_nodes(std::string_view body);

}  // namespace tessaryn
