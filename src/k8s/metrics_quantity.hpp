#pragma once
// Readers of the CPU and memory quantities of the metrics API: as numbers for
// the change rules of polling tables, and as millicores and KiB for the
// totals of workload controllers.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaryn {

// A decimal number of the form [+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)? and
// nothing else: "inf", "nan", hexadecimal forms and white space are no numbers.
std::optional<double> read_decimal(std::string_view text);
// [+-]?\d+ within the signed 64-bit range.
std::optional<std::int64_t> read_integer(std::string_view text);

// Cores, from the part before the first "n", else "u", else "m", else the
// whole text; none when that part is no number (the text then stands for itself).
std::optional<double> parse_cpu_quantity(std::string_view text);
// Bytes, from the integer before the first "Ki", else "Mi", else "Gi", else the
// whole text; none when it is no integer or the product leaves the 64-bit range.
std::optional<std::int64_t> parse_memory_quantity(std::string_view text);

// Millicores by the text's last byte (k, m, n, u, else cores); 0 when unreadable.
double cpu_to_millicores(std::string_view text);
// KiB, rounded to a whole number with halves away from zero; 0 when unreadable.
double memory_to_kib(std::string_view text);

// The amount the UI shows for a usage text, read as the UI reads it: digits
// with an optional fraction and a suffix the UI knows (CPU n, u, m, k or none
// to millicores, rounded up below a millicore; memory to whole KiB, halves
// up). None for any other text (a sign, an exponent, white space, an unknown
// suffix, the empty text): the UI reads that one itself.
std::optional<double> usage_millicores(std::string_view text);
std::optional<double> usage_kib(std::string_view text);

}  // namespace tessaryn
