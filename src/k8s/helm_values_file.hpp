#pragma once
// The private file through which an upgrade hands its values to helm: values
// may hold passwords, so the file lives in a fresh directory of the user's own.
#include <string>
#include <string_view>

#include "platform/host/temp_files.hpp"

namespace tessaryn {

// "helm-upgrade-{12 letters and digits}.yaml" in a private temporary
// directory, mode 0600 (host::write_private_file). The file and its
// directory are removed with the object.
class ValuesFile {
 public:
  // Throws CommandFailure {0, "failed to create {}: {}", true} or
  // {0, "failed to write to {}: {}", true}; nothing is left behind then.
  static ValuesFile write(std::string_view values);

  ValuesFile(ValuesFile&& o) noexcept;
  ValuesFile& operator=(ValuesFile&&) = delete;
  ~ValuesFile();

  const std::string& path() const { return file_.path; }

 private:
  ValuesFile() = default;
  host::PrivateFile file_;
};

// n characters drawn uniformly from A-Z, a-z, 0-9 by the system's secure source.
std::string random_alphanumeric(std::size_t n);

}  // namespace tessaryn
