/*
 * Drives the installed minisign program through run_tool to make key pairs, sign files and check
 * signatures. Public keys and signatures come back as base64 of the whole file, and the files stay
 * on disk for later calls. A missing program throws in all three; a nonzero exit throws when
 * making keys or signing, but is simply false when verifying.
 */
#include "support/minisign_tool.hpp"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "base/codec.hpp"
#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn::testing {

std::optional<std::filesystem::path> minisign_program() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    auto candidate = std::filesystem::path(dir) / "minisign";
    // An empty PATH entry is skipped, though a shell would read it as the current directory.
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

namespace {
ToolRun minisign(std::vector<std::string> args) {
  auto program = minisign_program();
  if (!program) throw std::runtime_error("minisign is not installed");
  args.insert(args.begin(), program->string());
  // With no input text, minisign meets the end of its standard input instead of waiting at a
  // prompt.
  return run_tool(args, {});
}
}  // namespace

SigningKey make_signing_key(const std::filesystem::path& dir, const std::string& name) {
  SigningKey key{dir / (name + ".pub"), dir / (name + ".key"), {}};
  // The -f lets a name used before in the same directory be generated again over the old files.
  auto run = minisign({"-G", "-W", "-f", "-p", key.public_file.string(), "-s", key.secret_file.string()});
  if (run.exit_code != 0) throw std::runtime_error("minisign -G failed: " + run.err);
  key.public_base64 = base64_encode(read_text(key.public_file));
  return key;
}

std::string sign_file(const SigningKey& key, const std::filesystem::path& file, const std::string& trusted_comment,
                      bool legacy) {
  std::filesystem::path signature = file.string() + ".minisig";
  std::vector<std::string> args{"-S", "-s", key.secret_file.string(), "-m", file.string(), "-x", signature.string(),
                                "-t", trusted_comment};
  if (legacy) args.push_back("-l");
  auto run = minisign(args);
  if (run.exit_code != 0) throw std::runtime_error("minisign -S failed: " + run.err);
  return base64_encode(read_text(signature));
}

bool minisign_verifies(const std::filesystem::path& public_file, const std::filesystem::path& file,
                       const std::filesystem::path& signature_file) {
  return minisign({"-V", "-q", "-p", public_file.string(), "-m", file.string(), "-x", signature_file.string()})
             .exit_code == 0;
}

}  // namespace tessaryn::testing
