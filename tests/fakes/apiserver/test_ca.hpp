#pragma once
// A throw-away certificate authority for the fake API server: it issues the
// server's certificate, client certificates, and the broken certificates that
// TLS tests need (expired, for another host, from another authority).
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tessaryn::fakes {

struct Issued {
  std::string cert_pem;
  std::string key_pem;
};

struct IssueOptions {
  std::string common_name;
  std::vector<std::string> organizations;
  std::vector<std::string> dns_names;
  std::vector<std::string> ip_addresses;
  bool server = true;  // serverAuth, else clientAuth
  // Validity relative to now.
  std::chrono::seconds not_before{-3600};
  std::chrono::seconds not_after{365 * 24 * 3600};
};

class TestCa {
 public:
  explicit TestCa(const std::string& name = "fake-apiserver-ca");
  ~TestCa();
  TestCa(TestCa&&) noexcept;
  TestCa& operator=(TestCa&&) noexcept;

  const std::string& cert_pem() const { return ca_.cert_pem; }
  Issued issue(const IssueOptions& options) const;

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  Issued ca_;
};

// A random hexadecimal text of 2 * bytes characters.
std::string random_hex(std::size_t bytes);

}  // namespace tessaryn::fakes
