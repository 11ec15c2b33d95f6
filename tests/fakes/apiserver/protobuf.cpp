/*
 * Splits a protobuf message into a flat list of fields without knowing its schema. The constructor
 * does the parsing, and the accessors search the list by number and wire type, so a field of
 * another wire type counts as absent. The data are views into the caller's buffer, which has to
 * outlive them.
 */
#include "fakes/apiserver/protobuf.hpp"

namespace tessaryn::fakes {

namespace {
// Seven bits a byte, lowest first: ac 02 gives 0x2c + (2 << 7) = 300. Fails when the input ends
// early or after ten bytes without a last one.
bool read_varint(std::string_view& m, std::uint64_t& v) {
  v = 0;
  for (int shift = 0; !m.empty() && shift < 64; shift += 7) {
    auto b = static_cast<unsigned char>(m.front());
    m.remove_prefix(1);
    v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}
}  // namespace

PbMessage::PbMessage(std::string_view m) {
  std::uint64_t key = 0, v = 0;
  while (!m.empty()) {
    if (!read_varint(m, key) || (key >> 3) == 0 || (key >> 3) > 0x1fffffff) break;
    // A key of 0x0a is field 1 with wire type 2.
    Field f{static_cast<int>(key >> 3), static_cast<int>(key & 7), 0, {}};
    if (f.wire == 0) {
      if (!read_varint(m, f.value)) break;
    } else if (f.wire == 2) {
      if (!read_varint(m, v) || v > m.size()) break;
      f.data = m.substr(0, v);
      m.remove_prefix(v);
    } else if (f.wire == 1 || f.wire == 5) {
      // Fixed-width values are stepped over; their field is listed with value 0.
      std::size_t n = f.wire == 1 ? 8 : 4;
      if (n > m.size()) break;
      m.remove_prefix(n);
    } else {
      break;
    }
    fields_.push_back(f);
  }
  complete_ = m.empty();
}

std::string_view PbMessage::bytes(int number) const {
  for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
    if (it->number == number && it->wire == 2) return it->data;
  return {};
}

std::optional<std::string> PbMessage::text(int number) const {
  for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
    if (it->number == number && it->wire == 2) return std::string(it->data);
  return std::nullopt;
}

std::vector<std::string_view> PbMessage::repeated(int number) const {
  std::vector<std::string_view> out;
  for (const auto& f : fields_)
    if (f.number == number && f.wire == 2) out.push_back(f.data);
  return out;
}

std::optional<std::uint64_t> PbMessage::varint(int number) const {
  for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
    if (it->number == number && it->wire == 0) return it->value;
  return std::nullopt;
}

std::optional<PbMessage::Envelope> PbMessage::envelope(std::string_view body) {
  // The length is given because the magic contains a NUL, which would end a plain literal.
  if (!body.starts_with(std::string_view("k8s\0", 4))) return std::nullopt;
  PbMessage unknown(body.substr(4));
  PbMessage type_meta = unknown.message(1);
  return Envelope{type_meta.text(1).value_or(""), type_meta.text(2).value_or(""), unknown.bytes(2)};
}

}  // namespace tessaryn::fakes
