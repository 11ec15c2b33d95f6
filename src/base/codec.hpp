#pragma once
// base64 (standard alphabet, strict) and gzip.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn {

// Strict standard base64: padding required and canonical, unused bits zero,
// no white space. nullopt with error set when the text is not such base64.
std::optional<std::string> base64_decode(std::string_view text, std::string* error = nullptr);
std::string base64_encode(std::string_view bytes);

// A whole gzip stream (checksum checked) to its content; a content longer
// than `limit` bytes is refused without inflating further.
std::optional<std::string> gunzip(std::string_view data, std::string* error = nullptr,
                                  std::size_t limit = static_cast<std::size_t>(-1));
std::string gzip(std::string_view data);

}  // namespace tessaryn
