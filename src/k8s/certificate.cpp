/*
 * Turns certificate text into readable summaries and answers them as JSON. cmd_parse_tls_cert
 * hands its argument to parse_certificates, which removes an optional outer base64 layer, cuts the
 * text into PEM blocks, lets OpenSSL decode each and has summarise collect the fields. Blocks that
 * are not certificates are dropped, and unreadable fields become placeholder text, so one bad part
 * does not spoil the rest. OpenSSL objects allocated on the way are freed where they are made; the
 * summaries own plain strings.
 */
#include "k8s/certificate.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "base/codec.hpp"
#include "base/text.hpp"
#include "command/args.hpp"

namespace tessaryn {

namespace {

// Two lower-case digits per byte joined by colons, as in "0a:ff"; no bytes give an empty string.
std::string hex_bytes(const unsigned char* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ':';
    out += fmt::format("{:02x}", p[i]);
  }
  return out;
}

// The serial number as the certificate holds it: the two's-complement content
// bytes of the DER integer (OpenSSL hands out the magnitude and a sign apart,
// which would show -5 as 05), from the first non-zero byte on.
std::string serial_text(const ASN1_INTEGER* serial) {
  // With a null pointer OpenSSL allocates the buffer itself, so it must be released on both ways
  // out. On failure der stays null, which OPENSSL_free accepts.
  unsigned char* der = nullptr;
  const int len = i2d_ASN1_INTEGER(serial, &der);
  if (len < 2) {
    OPENSSL_free(der);
    return "00";
  }
  std::size_t start = 2;
  // The low seven bits count the further length bytes: with 0x81 there is one, so the content
  // starts at index 3 instead of 2.
  if (der[1] & 0x80) start += der[1] & 0x7f;  // long form of the length
  while (start < static_cast<std::size_t>(len) && der[start] == 0) ++start;
  // Skipping zeros drops the padding byte of a positive number with its top bit set: 128 is held
  // as 00 80 and shows as "80". Zero has nothing left and shows as "00".
  std::string text = start >= static_cast<std::size_t>(len) ? "00" : hex_bytes(der + start, len - start);
  OPENSSL_free(der);
  return text;
}

// The DER bytes of each well-formed PEM block, in order, whatever its label.
std::vector<std::string> pem_blocks(std::string_view text) {
  std::vector<std::string> out;
  std::vector<std::string_view> lines;
  size_t i = 0;
  // The bound includes the size so that the last line is taken even without a newline; i then
  // becomes size + 1 and ends the loop.
  while (i <= text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string_view::npos) j = text.size();
    auto line = text.substr(i, j - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    i = j + 1;
  }
  for (size_t k = 0; k < lines.size(); ++k) {
    auto head = trim_ascii(lines[k]);
    if (!head.starts_with("-----BEGIN ") || !head.ends_with("-----")) continue;
    // 11 is the length of "-----BEGIN " and 16 adds the five closing dashes: a 27-character
    // CERTIFICATE line leaves the 11 characters of its label.
    std::string label(head.substr(11, head.size() - 16));
    std::string body;
    size_t e = k + 1;
    bool closed = false, bad = false;
    for (; e < lines.size(); ++e) {
      auto l = trim_ascii(lines[e]);
      if (l.starts_with("-----END ")) {
        // The END label must match the BEGIN label; otherwise the block is given up.
        closed = l == "-----END " + label + "-----";
        break;
      }
      // A new BEGIN before any END means the current block was cut short.
      if (l.starts_with("-----BEGIN ")) {
        bad = true;
        break;
      }
      if (l.find(':') != std::string_view::npos) continue;  // explanatory headers of older encapsulations
      body += l;
    }
    if (closed && !bad) {
      // A body that is not valid base64 is dropped without stopping the scan.
      if (auto der = base64_decode(body)) out.push_back(std::move(*der));
      k = e;
    } else if (!bad) {
      k = e;
    } else {
      // One line back, because the loop's ++k then lands on the new BEGIN line and the block
      // starting there is still read.
      k = e - 1;
    }
  }
  return out;
}

// The last argument asks for the dotted number, not a name. OBJ_obj2txt returns the full length
// even when it had to cut the text, so the count is limited to the 255 characters that fit.
std::string oid_text(const ASN1_OBJECT* obj) {
  char buf[256];
  int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(std::min<int>(n, sizeof buf - 1))) : std::string("<invalid>");
}

// Uses OpenSSL's long name, such as "sha256WithRSAEncryption", except for two algorithms spelled
// in lower case here; an algorithm OpenSSL does not know shows its dotted number.
std::string algorithm_name(const ASN1_OBJECT* obj) {
  int nid = OBJ_obj2nid(obj);
  switch (nid) {
    case NID_ED25519: return "ed25519";
    case NID_ED448: return "ed448";
    case NID_undef: return oid_text(obj);
    default: {
      const char* ln = OBJ_nid2ln(nid);
      return ln ? ln : oid_text(obj);
    }
  }
}

std::string string_value(const ASN1_STRING* s) {
  unsigned char* utf8 = nullptr;
  int n = ASN1_STRING_to_UTF8(&utf8, s);
  // A value that cannot be converted to UTF-8 is shown as its raw bytes in hex. No buffer was
  // handed out in this case, so there is nothing to free.
  if (n < 0) return hex_bytes(ASN1_STRING_get0_data(s), static_cast<size_t>(ASN1_STRING_length(s)));
  std::string out(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
  OPENSSL_free(utf8);
  return utf8_lossy(out);
}

// Keeps the order in which the certificate stores the entries.
std::string render_name(const X509_NAME* name) {
  if (!name) return "<X509Error: Invalid X.509 name>";
  std::string out;
  int count = X509_NAME_entry_count(name);
  int current_set = -1;
  for (int i = 0; i < count; ++i) {
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
    int set = X509_NAME_ENTRY_set(e);
    // Entries with the same set number belong to one multi-valued part and are joined by " + ": CN
    // and OU in one set followed by O read "CN=a + OU=b, O=c".
    if (i > 0) out += set == current_set ? " + " : ", ";
    current_set = set;
    const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(e);
    int nid = OBJ_obj2nid(obj);
    const char* sn = nid == NID_undef ? nullptr : OBJ_nid2sn(nid);
    out += sn ? std::string(sn) : oid_text(obj);
    out += '=';
    out += string_value(X509_NAME_ENTRY_get_data(e));
  }
  return out;
}

std::string render_time(const ASN1_TIME* t) {
  std::tm tm{};
  // The null test must come first: ASN1_TIME_to_tm takes null to mean the current time and would
  // succeed.
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return "Invalid date: the time could not be read";
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (tm.tm_mon < 0 || tm.tm_mon > 11) return "Invalid date: month out of range";
  // The offset is fixed because the conversion yields UTC. tm_year counts from 1900, and a
  // one-digit day is padded with a space.
  return fmt::format("{} {:>2} {:02}:{:02}:{:02} {} +00:00", months[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec, tm.tm_year + 1900);
}

std::string render_general_name(const GENERAL_NAME* gn) {
  switch (gn->type) {
    case GEN_IPADD: {
      const ASN1_OCTET_STRING* ip = gn->d.iPAddress;
      const unsigned char* p = ASN1_STRING_get0_data(ip);
      int n = ASN1_STRING_length(ip);
      char buf[INET6_ADDRSTRLEN];
      // The byte count decides the family: 4 is IPv4 and 16 is IPv6. Any other length, such as the
      // 8 bytes of an address with a mask, is shown in hex.
      if (n == 4 && inet_ntop(AF_INET, p, buf, sizeof buf)) return fmt::format("IPAddress({})", buf);
      if (n == 16 && inet_ntop(AF_INET6, p, buf, sizeof buf)) return fmt::format("IPAddress({})", buf);
      return fmt::format("IPAddress({})", hex_bytes(p, static_cast<size_t>(n)));
    }
    case GEN_DNS: return fmt::format("DNSName({})", string_value(gn->d.dNSName));
    case GEN_EMAIL: return fmt::format("RFC822Name({})", string_value(gn->d.rfc822Name));
    case GEN_URI: return fmt::format("URI({})", string_value(gn->d.uniformResourceIdentifier));
    case GEN_DIRNAME: return fmt::format("DirectoryName({})", render_name(gn->d.directoryName));
    case GEN_RID: return fmt::format("RegisteredID({})", oid_text(gn->d.registeredID));
    // Only the type of the name is shown; its value is left out.
    case GEN_OTHERNAME: return fmt::format("OtherName({}, [...])", oid_text(gn->d.otherName->type_id));
    case GEN_X400: return "X400Address(<unparsed>)";
    case GEN_EDIPARTY: return "EDIPartyName(<unparsed>)";
    default: return fmt::format("Invalid(tag={}, data=)", gn->type);
  }
}

std::vector<std::string> subject_alt_names(X509* cert) {
  std::vector<std::string> out;
  int first = X509_get_ext_by_NID(cert, NID_subject_alt_name, -1);
  // The second search starts after the first hit. A certificate with no such extension or with
  // more than one gives an empty list.
  if (first < 0 || X509_get_ext_by_NID(cert, NID_subject_alt_name, first) >= 0) return out;
  // The decoded list is a new object owned here, hence the free after the loop; an extension that
  // does not decode gives null.
  auto* names = static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(X509_get_ext(cert, first)));
  if (!names) return out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) out.push_back(render_general_name(sk_GENERAL_NAME_value(names, i)));
  GENERAL_NAMES_free(names);
  return out;
}

CertificateSummary summarise(X509* cert) {
  CertificateSummary s;
  long v = X509_get_version(cert);
  // The encoding counts from zero, so a stored 2 is "V3". Values outside 0 to 2 are shown raw in
  // decimal and hex.
  if (v >= 0 && v <= 2) s.version = fmt::format("V{}", v + 1);
  else s.version = fmt::format("X509Version({} / 0x{:x})", v, v);
  // Reads the algorithm named inside the signed part of the certificate, not the copy beside the
  // signature.
  const X509_ALGOR* alg = X509_get0_tbs_sigalg(cert);
  const ASN1_OBJECT* obj = nullptr;
  X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
  s.algorithm = obj ? algorithm_name(obj) : "<invalid>";
  s.subject = render_name(X509_get_subject_name(cert));
  s.issuer = render_name(X509_get_issuer_name(cert));
  s.serial = serial_text(X509_get0_serialNumber(cert));
  s.not_after = render_time(X509_get0_notAfter(cert));
  s.not_before = render_time(X509_get0_notBefore(cert));
  s.san = subject_alt_names(cert);
  return s;
}

}  // namespace

std::vector<CertificateSummary> parse_certificates(std::string_view cert) {
  std::string text(cert);
  if (cert.find("-----BEGIN CERTIFICATE-----") == std::string_view::npos) {
    // Text without a certificate header may be PEM wrapped in base64 once more. The decoded form
    // is used only if it is valid UTF-8; otherwise the text is scanned as given.
    if (auto decoded = base64_decode(trim_ascii(cert)); decoded && is_valid_utf8(*decoded)) text = std::move(*decoded);
  }
  std::vector<CertificateSummary> out;
  for (const auto& der : pem_blocks(text)) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_X509 moves the pointer it is given, so p is a copy and der keeps its start.
    std::unique_ptr<X509, decltype(&X509_free)> x(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
    // pem_blocks passes blocks of any label, so a private key in the same text ends here.
    if (!x) continue;
    out.push_back(summarise(x.get()));
  }
  return out;
}

// The san key is present even without names, as an empty array.
json::value certificate_summary_to_json(const CertificateSummary& c) {
  json::object o;
  o["version"] = c.version;
  o["algorithm"] = c.algorithm;
  o["subject"] = c.subject;
  o["issuer"] = c.issuer;
  o["serial"] = c.serial;
  o["not_after"] = c.not_after;
  o["not_before"] = c.not_before;
  json::array san;
  for (const auto& s : c.san) san.emplace_back(s);
  o["san"] = std::move(san);
  return o;
}

boost::asio::awaitable<void> cmd_parse_tls_cert(Invoke inv) {
  auto cert = arg<std::string>(inv, "cert");
  json::array out;
  for (const auto& c : parse_certificates(cert)) out.push_back(certificate_summary_to_json(c));
  // Text without a readable certificate resolves to an empty array and is not reported as an
  // error.
  inv.resolver.resolve(std::move(out));
  co_return;
}

}  // namespace tessaryn
