#pragma once
// Signatures in minisign's format, checked with Ed25519: the key file names a
// key id and the public key; a signature file carries the signature of the
// file (of its BLAKE2b-512 digest when prehashed, algorithm "ED", or of the
// bytes themselves, "Ed"), a trusted comment and the global signature over
// the signature and that comment.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace tessaryn::updater {

struct MinisignKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Each from the base64 of the whole file as minisign writes it.
Expected<MinisignKey, std::string> parse_minisign_key(std::string_view base64_of_file);
Expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view base64_of_file);

// Checks the file against the signature and the key (the key id, the file's
// signature, then the trusted comment's); the error says which failed.
Expected<bool, std::string> verify_minisign_file(const MinisignKey& key, const MinisignSignature& signature,
                                                 const std::filesystem::path& file, std::size_t size_limit);

}  // namespace tessaryn::updater
