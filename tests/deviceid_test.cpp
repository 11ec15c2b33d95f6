#include "deviceid.hpp"

#include <gtest/gtest.h>

#include "platform/host/facts.hpp"

namespace tessaryn {
namespace {

TEST(DeviceId, HashesTheLowerCaseUuidAndUserName) {
  std::array<std::uint8_t, 16> uuid{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                                    0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  std::string text = host_uuid_text(uuid);
  EXPECT_EQ(text, "12345678-9ABC-DEF0-0123-456789ABCDEF");
  // sha256 of "12345678-9abc-def0-0123-456789abcdef"
  EXPECT_EQ(compute_device_id(text, ""), "93c922bc410f375bd0217d673ebe1fe7fdec28652187b92db41f4750a63152cf");
  EXPECT_EQ(compute_device_id(" " + text + "\n", ""), compute_device_id("12345678-9abc-def0-0123-456789abcdef", ""));
  EXPECT_EQ(compute_device_id(text, "Alice "), compute_device_id(text, "alice"));
  EXPECT_EQ(compute_device_id(text, "ÉLODIE"), compute_device_id(text, "élodie"));
  EXPECT_NE(compute_device_id(text, "alice"), compute_device_id(text, ""));
  std::string id = device_id();
  EXPECT_EQ(id.size(), 64u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(&device_id(), &device_id());
}

TEST(DeviceId, UserAgentNamesOsAndEngine) {
  EXPECT_EQ(format_user_agent("Debian", "12", "2.50.6"), "tessaryn/1.21.6; (Debian/12; webview/2.50.6)");
  EXPECT_EQ(format_user_agent("Linux", "", ""), "tessaryn/1.21.6; (Linux/Unknown; webview/unknown)");
  auto os = host::parse_os_release("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
  EXPECT_EQ(os.name, "Debian");
  EXPECT_EQ(os.version, "12");
  EXPECT_EQ(host::parse_os_release("").name, "Linux");
}

}  // namespace
}  // namespace tessaryn
