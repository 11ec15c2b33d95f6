/*
 * Turns base64-wrapped minisign key and signature files into fixed-size structs and checks a file
 * on disk against them with libsodium. Both parsers decode twice, first the whole file and then
 * the base64 lines inside it. They test shape and sizes but no signature, so a parsed
 * MinisignSignature proves nothing until verify_minisign_file has returned true. That holds for
 * its trusted_comment as well.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "base/codec.hpp"

namespace tessaryn::updater {

namespace {
// The lines of a decoded file, without their line ends.
std::vector<std::string> lines_of(std::string_view text) {
  // Empty lines in the middle are kept, so the parsers can address lines by position, while a
  // final line end adds no extra entry: "a\r\nb\n" gives "a" and "b".
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::string line(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return out;
}

// The what argument names the decoded part, so the error tells the outer file from a line within
// it.
Expected<std::string, std::string> decoded(std::string_view base64, std::string_view what) {
  std::string error;
  auto bytes = base64_decode(base64, &error);
  if (!bytes) return unexpected(std::string(what) + " is not base64: " + error);
  return *bytes;
}

bool ensure_sodium() {
  // The static local runs sodium_init once, even with several threads calling. It returns 1 when
  // the library was already initialised, hence the test for not negative.
  static const bool ready = sodium_init() >= 0;
  return ready;
}
}  // namespace

Expected<MinisignKey, std::string> parse_minisign_key(std::string_view base64_of_file) {
  auto file = decoded(base64_of_file, "the public key");
  if (!file) return unexpected(file.error());
  auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:"))
    return unexpected(std::string("the public key is not a minisign key file"));
  auto raw = decoded(lines[1], "the public key line");
  if (!raw) return unexpected(raw.error());
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the public key. This exact size
  // is what keeps the two copies below within bounds.
  if (raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
    return unexpected(std::string("the public key is not an Ed25519 minisign key"));
  MinisignKey key;
  std::memcpy(key.id.data(), raw->data() + 2, 8);
  std::memcpy(key.public_key.data(), raw->data() + 10, 32);
  return key;
}

Expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view base64_of_file) {
  auto file = decoded(base64_of_file, "the signature");
  if (!file) return unexpected(file.error());
  auto lines = lines_of(*file);
  constexpr std::string_view kTrusted = "trusted comment: ";
  // Four lines are needed by position: the untrusted comment, the signature, the trusted comment
  // and the global signature. Any further lines are ignored.
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
    return unexpected(std::string("the signature is not a minisign signature file"));
  auto raw = decoded(lines[1], "the signature line");
  if (!raw) return unexpected(raw.error());
  auto global = decoded(lines[3], "the global signature");
  if (!global) return unexpected(global.error());
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature. The copies below
  // depend on both size checks.
  if (raw->size() != 74 || (raw->compare(0, 2, "ED") != 0 && raw->compare(0, 2, "Ed") != 0) || global->size() != 64)
    return unexpected(std::string("the signature is not an Ed25519 minisign signature"));
  MinisignSignature sig;
  sig.prehashed = raw->compare(0, 2, "ED") == 0;
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  // The prefix is cut because the global signature covers the comment without it: "trusted
  // comment: version=1.2.3" leaves "version=1.2.3".
  sig.trusted_comment = lines[2].substr(kTrusted.size());
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

Expected<bool, std::string> verify_minisign_file(const MinisignKey& key, const MinisignSignature& signature,
                                                 const std::filesystem::path& file, std::size_t size_limit) {
  if (!ensure_sodium()) return unexpected(std::string("the signature library could not start"));
  // Comparing ids gives a clearer error than a failed signature would; the proof comes from the
  // checks further down.
  if (signature.key_id != key.id) return unexpected(std::string("the signature was made with another key"));
  std::ifstream in(file, std::ios::binary);
  if (!in) return unexpected("could not read " + file.string());
  std::string message;
  if (signature.prehashed) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buf(1 << 16);
    // The last, shorter block makes read fail yet still sets gcount, so the second condition picks
    // it up. A file of 100000 bytes gives 65536, then 34464, then a read of zero that ends the
    // loop.
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()),
                                static_cast<unsigned long long>(in.gcount()));
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(message.data()), message.size());
  } else {
    // This form needs the whole file in memory, so its size is tested first. The hashing branch
    // holds one 64 KiB buffer whatever the file size and does not use size_limit.
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec || size > size_limit) return unexpected("could not read " + file.string());
    message.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Reaching the end of the file does not set bad(), but a read error does. Without this test a
  // broken read would be reported as a signature mismatch.
  if (in.bad()) return unexpected("could not read " + file.string());
  if (crypto_sign_verify_detached(signature.signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.public_key.data()) != 0)
    return unexpected(std::string("the signature does not match the file"));
  // The global signature covers the 64 signature bytes followed by the comment, which ties the
  // comment to this one file signature. The length is passed explicitly because the bytes may
  // include zeros.
  std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  signed_comment += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.public_key.data()) != 0)
    return unexpected(std::string("the trusted comment's signature does not verify"));
  return true;
}

}  // namespace tessaryn::updater
