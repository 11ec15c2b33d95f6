#pragma once
// minisign itself, for keys and signatures made at test time and for checking
// that it agrees with our verifier. Tests skip when it is not installed.
#include <filesystem>
#include <optional>
#include <string>

namespace tessaryn::testing {

// The minisign program on PATH; none when it is not installed.
std::optional<std::filesystem::path> minisign_program();

struct SigningKey {
  std::filesystem::path public_file, secret_file;
  std::string public_base64;  // of the whole key file, as the updater takes it
};

// A key pair without a password ("-G -W") in dir, files named NAME.pub and NAME.key.
SigningKey make_signing_key(const std::filesystem::path& dir, const std::string& name);

// Signs file with the trusted comment ("-S -t"), prehashed unless legacy
// ("-l"); writes FILE.minisig and returns its base64.
std::string sign_file(const SigningKey& key, const std::filesystem::path& file, const std::string& trusted_comment,
                      bool legacy = false);

// "minisign -V": whether minisign accepts the signature file for the file.
bool minisign_verifies(const std::filesystem::path& public_file, const std::filesystem::path& file,
                       const std::filesystem::path& signature_file);

}  // namespace tessaryn::testing
