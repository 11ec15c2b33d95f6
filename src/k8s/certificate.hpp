#pragma once
// Summaries of the X.509 certificates held in a text, for the certificate viewer.
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "command/invoke.hpp"

namespace tessaryn {

struct CertificateSummary {
  std::string version;
  std::string algorithm;
  std::string subject;
  std::string issuer;
  std::string serial;
  std::string not_after;
  std::string not_before;
  std::vector<std::string> san;
};

// Never fails: what is not a readable certificate is skipped.
std::vector<CertificateSummary> parse_certificates(std::string_view text);
json::value certificate_summary_to_json(const CertificateSummary& c);

boost::asio::awaitable<void> cmd_parse_tls_cert(Invoke inv);

}  // namespace tessaryn
