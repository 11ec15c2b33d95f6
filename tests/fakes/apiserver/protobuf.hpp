#pragma once
// A small reader of the protobuf wire format, enough to decode the few
// messages kubectl sends only as protobuf: fields by number, the last one
// winning for a single field, every one kept for a repeated field.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn::fakes {

class PbMessage {
 public:
  // Reads fields until the end or the first malformed one.
  explicit PbMessage(std::string_view bytes);

  // A length-delimited field (string, bytes or message); empty when absent.
  std::string_view bytes(int number) const;
  std::optional<std::string> text(int number) const;
  PbMessage message(int number) const { return PbMessage(bytes(number)); }
  std::vector<std::string_view> repeated(int number) const;
  std::optional<std::uint64_t> varint(int number) const;
  // Whether every byte was read as a field.
  bool complete() const { return complete_; }

  // A runtime.Unknown envelope ("k8s\0", then apiVersion and kind, then the
  // raw object), or nothing when the magic is missing.
  struct Envelope {
    std::string api_version, kind;
    std::string_view raw;
  };
  static std::optional<Envelope> envelope(std::string_view body);

 private:
  struct Field {
    int number;
    int wire;
    std::uint64_t value;    // wire 0
    std::string_view data;  // wire 2
  };
  std::vector<Field> fields_;
  bool complete_ = true;
};

}  // namespace tessaryn::fakes
