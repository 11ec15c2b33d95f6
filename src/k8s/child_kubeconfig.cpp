#include "k8s/child_kubeconfig.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "platform/process/environment.hpp"

namespace tessaryn {

namespace {
constexpr const char* kFallback = "/dev/null";

// The directory and file made by this process; both removed at exit.
class EmptyKubeconfig {
 public:
  ~EmptyKubeconfig() { remove(); }

  std::string path() {
    std::lock_guard lock(mutex_);
    if (!file_.empty() && intact()) return file_;
    remove();
    if (!create()) {
      logging::warn(log_target::kConfigLocation, "Could not create an empty kubeconfig ({}); children get {}", std::strerror(errno), kFallback);
      return kFallback;
    }
    return file_;
  }

 private:
  std::mutex mutex_;
  std::string dir_, file_;

  bool intact() const {
    struct stat d{}, f{};
    return ::lstat(dir_.c_str(), &d) == 0 && S_ISDIR(d.st_mode) && d.st_uid == ::getuid() &&
           (d.st_mode & 0777) == 0700 && ::lstat(file_.c_str(), &f) == 0 && S_ISREG(f.st_mode) && f.st_size == 0;
  }

  bool create() {
    auto tmp = process::environment_variable("TMPDIR");
    std::string dir = (tmp && tmp->starts_with('/') ? *tmp : std::string("/tmp")) + "/tessaryn-kubeconfig-XXXXXX";
    if (!::mkdtemp(dir.data())) return false;  // mode 0700
    std::string file = dir + "/config";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      int err = errno;
      ::rmdir(dir.c_str());
      errno = err;
      return false;
    }
    ::close(fd);
    dir_ = std::move(dir);
    file_ = std::move(file);
    return true;
  }

  void remove() {
    if (!file_.empty()) ::unlink(file_.c_str());
    if (!dir_.empty()) ::rmdir(dir_.c_str());
    dir_.clear();
    file_.clear();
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
