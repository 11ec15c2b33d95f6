/*
 * Gathers facts about the host and user and turns them into identifying texts. The accessors read
 * the facts and cache the results, while the functions beneath them only format or hash what they
 * are given. A missing fact becomes an empty text or a placeholder, not an error. Changing the
 * trimming, the lower-casing or the order of the hashed input would give existing machines a
 * different id.
 */
#include "deviceid.hpp"

#include <openssl/sha.h>

#include <cwctype>
#include <fmt/format.h>
#include <locale.h>

#include "base/text.hpp"
#include "platform/host/facts.hpp"

namespace tessaryn {

namespace {
// Unicode lower case of UTF-8 text, character by character; bytes that are
// not UTF-8 pass through unchanged.
std::string unicode_lower(std::string_view text) {
  // Created once and kept. If the locale cannot be made, characters pass through with their case
  // unchanged.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte
    // gives 0 and is copied alone.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > text.size() || !is_valid_utf8(text.substr(i, len))) {
      out += text[i++];
      continue;
    }
    // The mask keeps the lead byte's payload bits. C3 89 becomes 0xC9, is lowered to 0xE9 and is
    // written back as C3 A9.
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (utf8) cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    i += len;
  }
  return out;
}
}  // namespace

std::string host_uuid_text(const std::array<std::uint8_t, 16>& uuid) {
  std::string out;
  for (size_t i = 0; i < uuid.size(); ++i) {
    out += fmt::format("{:02X}", uuid[i]);
    // These indexes are the last bytes of the first four groups, which hold 4, 2, 2 and 2 bytes.
    if (i == 3 || i == 5 || i == 7 || i == 9) out += '-';
  }
  return out;
}

std::string compute_device_id(std::string_view uuid_text, std::string_view user_name) {
  std::string input = unicode_lower(trim_ascii(uuid_text));
  input += unicode_lower(trim_ascii(user_name));
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  std::string hex;
  for (unsigned char b : digest) hex += fmt::format("{:02x}", b);
  return hex;
}

std::string format_user_agent(std::string_view os_name, std::string_view os_version, std::string_view webview_version) {
  return fmt::format("tessaryn/1.21.6; ({}/{}; webview/{})", os_name, os_version.empty() ? "Unknown" : os_version,
                     webview_version.empty() ? "unknown" : webview_version);
}

const std::string& device_id() {
  // A static initialiser runs once even when threads race for the first call, and the returned
  // reference stays valid afterwards.
  static const std::string id = [] {
    auto uuid = host::machine_uuid();
    std::string user = host::effective_user_name().value_or("");
    if (!is_valid_utf8(user)) user.clear();
    return compute_device_id(uuid ? host_uuid_text(*uuid) : std::string(), user);
  }();
  return id;
}

const std::string& device_name() {
  static const std::string name = [] {
    std::string n = host::host_name().value_or("");
    return is_valid_utf8(n) ? n : std::string();
  }();
  return name;
}

const std::string& user_agent(std::string_view webview_version) {
  static const std::string agent = [&] {
    auto os = host::os_release();
    return format_user_agent(os.name, os.version, webview_version);
  }();
  return agent;
}

}  // namespace tessaryn
