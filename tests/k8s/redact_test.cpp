#include "base/redact.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app.hpp"
#include "base/logging.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn {
namespace {

TEST(RedactSecrets, Table) {
  const std::string jwt = "eyJhbGciOiJI.eyJzdWIiOiIx.c2lnbmF0dXJl";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"nothing secret here", "nothing secret here"},
      {"a -----BEGIN PRIVATE KEY-----\nAAA\n-----END PRIVATE KEY----- b", "a *** b"},
      {"-----BEGIN EC PRIVATE KEY-----x-----END EC PRIVATE KEY----- and -----BEGIN PRIVATE KEY-----y-----END PRIVATE KEY-----",
       "*** and ***"},
      {"token " + jwt + " end", "token *** end"},
      {"eyJshort.eyJzdWIiOiIx.sig", "eyJshort.eyJzdWIiOiIx.sig"},
      {"eyJhbGciOi.short.sig", "eyJhbGciOi.short.sig"},
      {"google ya29.a0AfH6SM-abc_def", "google ***"},
      {"BEARER abc123", "BEARER ***"},
      {"Bearer " + jwt, "Bearer ***"},
      {"bearer\tabc", "bearer\t***"},
      {"https://x/cb?code=1&access_token=secret&b=2", "https://x/cb?code=1&access_token=***&b=2"},
      {R"({"refresh_token": "abc", "x": 1})", R"({"refresh_token": "***", "x": 1})"},
      {"CLIENT_SECRET=hunter2", "CLIENT_SECRET=***"},
      {"Id_Token: 'val'", "Id_Token: '***'"},
      // Named secrets of plugin errors and sign-in tools.
      {"token: abc123", "token: ***"},
      {"token=abc&next=1", "token=***&next=1"},
      {R"({"kind":"ExecCredential","status":{"token":"s3cr3t"}})", R"({"kind":"ExecCredential","status":{"token":"***"}})"},
      {R"({"password":"two words"})", R"({"password":"***"})"},
      {R"({"password":"a\"quote"})", R"({"password":"***"})"},
      {"client-secret: abc", "client-secret: ***"},
      {"aws_secret_access_key = wJalrXUtnFEMI/K7MDENG", "aws_secret_access_key = ***"},
      {"X-Api-Key: k-123", "X-Api-Key: ***"},
      {"tokens: 3, tokenizer: x", "tokens: 3, tokenizer: x"},
      // Device codes are for the user to read.
      {"open https://device.example/?user_code=ABCD-EFGH#x", "open https://device.example/?user_code=ABCD-EFGH#x"},
      {"Then enter the code: WDJB-MJHT", "Then enter the code: WDJB-MJHT"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_secrets(c.in), c.out) << c.in;
}

// Text that leaves the screen (log records, error reports) loses the device
// codes too; a record carries line breaks as "\n".
TEST(RedactForRecord, DeviceCodesAreMasked) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"open https://device.example/?user_code=ABCD-EFGH#x", "open https://device.example/?user_code=********#x"},
      {R"({"message":"see https://d.example/?user_code=QW-12\" now"})", R"({"message":"see https://d.example/?user_code=********\" now"})"},
      {"Then enter the code: WDJB-MJHT", "Then enter the code: ********"},
      {"and Enter the code\\nAB12 to authenticate", "and Enter the code\\n******** to authenticate"},
      {"Enter the following code when asked in your browser: ABCD-EFGH", "Enter the following code when asked in your browser: ********"},
      {"enter the codes below", "enter the codes below"},
      {"enter the code ******** and user_code=********", "enter the code ******** and user_code=********"},
      {"user_code=ABCD and Bearer abc123", "user_code=******** and Bearer ***"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_for_record(c.in), c.out) << c.in;
  EXPECT_EQ(mask_device_codes("Bearer abc123 user_code=X"), "Bearer abc123 user_code=********");
}

// What the application writes to its log file, as a window's error record
// reaches it, holds no device code.
TEST(RedactForRecord, TheLogFileHoldsNoDeviceCode) {
  testing::TempDir dir;
  const char* was = std::getenv("XDG_DATA_HOME");
  std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  AppContext ctx;
  init_process_logging(ctx);
  logging::error("webview", "{}", logging::escape_controls("sign in failed:\nopen https://login.example/device?user_code=QWER-TYUI\n"
                                                           "and enter the code QWER-TYUI"));
  logging::init({});
  if (saved) ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  std::string text = testing::read_text(dir / ctx.identifier / "logs" / (ctx.product_name + ".log"));
  EXPECT_EQ(text.find("QWER-TYUI"), std::string::npos) << text;
  EXPECT_NE(text.find("user_code=********\\nand enter the code ********"), std::string::npos) << text;
}

TEST(RedactLine, KeyBlocksAcrossLines) {
  bool in_key = false;
  EXPECT_EQ(redact_line(in_key, "before -----BEGIN RSA PRIVATE KEY-----"), "before ***");
  EXPECT_TRUE(in_key);
  EXPECT_EQ(redact_line(in_key, "MIIEvQIBADANBg"), "");
  EXPECT_EQ(redact_line(in_key, "-----BEGIN PRIVATE KEY----- nested begin is ignored"), "");
  EXPECT_EQ(redact_line(in_key, "-----END RSA PRIVATE KEY----- after"), " after");
  EXPECT_FALSE(in_key);
  EXPECT_EQ(redact_line(in_key, "x -----BEGIN PRIVATE KEY-----abc-----END PRIVATE KEY----- y"), "x *** y");
  EXPECT_FALSE(in_key);
  EXPECT_EQ(redact_line(in_key, "plain access_token=abc"), "plain access_token=***");
}

}  // namespace
}  // namespace tessaryn
