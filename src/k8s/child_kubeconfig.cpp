/*
 * Chooses the KUBECONFIG value for a child process. The context's own files come first; a missing
 * or empty answer leads to one empty file that the whole process shares. A function-local static
 * owns that file from the first call on, and its mutex serialises the callers. The file is checked
 * again on each request and replaced when it no longer looks as it was made.
 */
#include "k8s/child_kubeconfig.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "platform/host/temp_files.hpp"

namespace tessaryn {

namespace {
constexpr const char* kFallback = "/dev/null";

// The directory and file made by this process; both removed at exit.
class EmptyKubeconfig {
 public:
  ~EmptyKubeconfig() { remove(); }

  std::string path() {
    std::lock_guard lock(mutex_);
    if (!file_.path.empty() && intact()) return file_.path;
    remove();
    auto made = host::write_private_file("tessaryn-kubeconfig-", "config", 0600, std::string_view());
    if (!made) {
      logging::warn(log_target::kConfigLocation, "Could not create an empty kubeconfig ({}); children get {}",
                    std::strerror(made.error().error), kFallback);
      return kFallback;
    }
    file_ = std::move(*made);
    return file_.path;
  }

 private:
  std::mutex mutex_;
  host::PrivateFile file_;

  bool intact() const {
    struct stat d{}, f{};
    // lstat does not follow links, so a symlink in either place counts as a changed file, as does
    // content that a child wrote.
    return ::lstat(file_.dir.c_str(), &d) == 0 && S_ISDIR(d.st_mode) && d.st_uid == ::getuid() &&
           (d.st_mode & 0777) == 0700 && ::lstat(file_.path.c_str(), &f) == 0 && S_ISREG(f.st_mode) && f.st_size == 0;
  }

  void remove() {
    host::remove_private_file(file_);
    file_ = {};
  }
};
}  // namespace

std::string empty_kubeconfig_path() {
  static EmptyKubeconfig empty;
  return empty.path();
}

std::string child_kubeconfig(ConfigLocations& locations, std::string_view context) {
  auto value = kubeconfig_env_for_context(locations, context);
  if (value && !value->empty()) return *value;
  return empty_kubeconfig_path();
}

}  // namespace tessaryn
