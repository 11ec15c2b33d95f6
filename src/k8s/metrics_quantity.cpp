/*
 * Reads CPU and memory quantity texts in three ways that differ in rounding and in what they do
 * with text they cannot read. parse_cpu_quantity and parse_memory_quantity give cores and bytes or
 * none, cpu_to_millicores and memory_to_kib give numbers fit for summing, with 0 for unreadable
 * text, and usage_millicores and usage_kib give display amounts or none. The first two pairs rest
 * on read_decimal and read_integer, the last on plain_amount and shifted. The decimal grammar is
 * checked by hand before from_chars runs, since from_chars alone would also accept inf and nan.
 */
#include "k8s/metrics_quantity.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "base/text.hpp"

namespace tessaryn {

namespace {
// from_chars refuses a leading '+'; the sign is kept apart and applied after.
std::pair<bool, std::string_view> split_sign(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) return {text[0] == '-', text.substr(1)};
  return {false, text};
}

// Walks the text once, with run() consuming digits and telling how many there were. "2." and ".5"
// pass while "." fails, because a digit is needed on one side of the point; "1e" fails because an
// exponent needs digits. A leading sign is refused, so read_decimal takes it off first.
bool decimal_grammar(std::string_view s) {
  std::size_t i = 0, n = s.size();
  auto run = [&] {
    std::size_t start = i;
    while (i < n && ascii_digit(s[i])) ++i;
    return i - start;
  };
  if (run() > 0) {
    if (i < n && s[i] == '.') {
      ++i;
      run();
    }
  } else {
    if (i >= n || s[i] != '.') return false;
    ++i;
    if (run() == 0) return false;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (run() == 0) return false;
  }
  return i == n;
}

// A plain decimal ("250", "1.5", ".5", "2.") and the letters after it; none
// unless the text is exactly that.
std::optional<std::pair<std::string_view, std::string_view>> plain_amount(std::string_view text) {
  // Digits and points form the number and the rest must be letters: "1e3" leaves "e3" and is
  // refused for its 3, "-5" is all suffix and is refused for its sign. "1.2.3" gets as far as the
  // grammar check and fails there.
  std::size_t split = 0;
  while (split < text.size() && (ascii_digit(text[split]) || text[split] == '.')) ++split;
  std::string_view number = text.substr(0, split), suffix = text.substr(split);
  for (char c : suffix)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
  if (!decimal_grammar(number)) return std::nullopt;
  return std::pair{number, suffix};
}

// A plain decimal times 10^shift, rounded once from its text as the UI reads
// it: "1.001" shifted by 3 is 1001, where 1.001 * 1000 falls short of it.
std::optional<double> shifted(std::string_view number, int shift) {
  // The exponent is appended to the digits, so the number must not carry one already; plain_amount
  // sees to that.
  std::string text(number);
  text += 'e';
  text += std::to_string(shift);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ceiling(std::optional<double> v) { return v ? std::optional(std::ceil(*v)) : std::nullopt; }

// Halves up, as the UI rounds.
double round_half_up(double x) {
  // Adding 0.5 and then flooring would lift 0.49999999999999994 to 1, as the sum itself rounds to
  // 1; comparing the remainder does not.
  double down = std::floor(x);
  return x - down >= 0.5 ? down + 1 : down;
}

std::string_view before(std::string_view text, std::string_view mark, bool& found) {
  auto at = text.find(mark);
  found = at != std::string_view::npos;
  return found ? text.substr(0, at) : text;
}
}  // namespace

std::optional<double> read_decimal(std::string_view text) {
  auto [negative, body] = split_sign(text);
  if (!decimal_grammar(body)) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // A magnitude beyond the double range is no number either.
  if (ec != std::errc{} || end != body.data() + body.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<std::int64_t> read_integer(std::string_view text) {
  std::string_view body = !text.empty() && text[0] == '+' ? text.substr(1) : text;
  std::string_view digits = !body.empty() && body[0] == '-' ? body.substr(1) : body;
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (!ascii_digit(c)) return std::nullopt;
  std::int64_t value = 0;
  // The minus sign stays in body, so -9223372036854775808 can be read although its magnitude alone
  // would not fit.
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc{} || end != body.data() + body.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_cpu_quantity(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, double>, 3> kUnits{
      {{"n", 1e9}, {"u", 1e6}, {"m", 1e3}}};
  for (auto [unit, divisor] : kUnits) {
    bool found = false;
    auto part = before(text, unit, found);
    if (!found) continue;
    // The first unit found settles the outcome, and no later unit is tried if its part is no
    // number. "250m" holds neither n nor u, so it becomes 250 / 1000 = 0.25 cores.
    auto v = read_decimal(part);
    if (!v) return std::nullopt;
    return *v / divisor;
  }
  return read_decimal(text);
}

std::optional<std::int64_t> parse_memory_quantity(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::int64_t>, 3> kUnits{
      {{"Ki", 1024}, {"Mi", 1024 * 1024}, {"Gi", 1024 * 1024 * 1024}}};
  for (auto [unit, factor] : kUnits) {
    bool found = false;
    auto part = before(text, unit, found);
    if (!found) continue;
    auto v = read_integer(part);
    std::int64_t product = 0;
    // Only whole numbers count: "128Mi" gives 134217728, while "1.5Gi" gives none. The test of v
    // comes first because the product dereferences it.
    if (!v || __builtin_mul_overflow(*v, factor, &product)) return std::nullopt;
    return product;
  }
  return read_integer(text);
}

double cpu_to_millicores(std::string_view text) {
  if (text.empty()) return 0;
  char last = text.back();
  if (last == 'k' || last == 'm' || last == 'n' || last == 'u') {
    auto v = read_decimal(text.substr(0, text.size() - 1));
    if (!v) return 0;
    // An amount with a unit loses its fraction before scaling, so "2.9m" gives 2; the smaller
    // units then round up, so "1500u" gives 2. A plain core count keeps its fraction: "0.0625"
    // gives 62.5.
    double whole = std::trunc(*v);
    switch (last) {
      case 'k': return std::ceil(whole * 1'000'000);
      case 'm': return whole;
      case 'n': return std::ceil(whole / 1'000'000);
      default: return std::ceil(whole / 1'000);
    }
  }
  auto v = read_decimal(text);
  return v ? *v * 1000 : 0;
}

double memory_to_kib(std::string_view text) {
  static constexpr std::array<std::pair<char, double>, 7> kDecimal{{{'m', 0.000001},
                                                                    {'k', 0.9765625},
                                                                    {'K', 0.9765625},
                                                                    {'M', 976.5625},
                                                                    {'G', 976'562.5},
                                                                    {'T', 976'562'500.0},
                                                                    {'P', 976'562'500'000.0}}};
  static constexpr std::array<std::pair<std::string_view, double>, 5> kBinary{{{"Ki", 1.0},
                                                                               {"Mi", 1024.0},
                                                                               {"Gi", 1'048'576.0},
                                                                               {"Ti", 1'073'741'824.0},
                                                                               {"Pi", 1'099'511'627'776.0}}};
  auto scaled = [](std::string_view number, double factor) {
    auto v = read_decimal(number);
    return v ? std::round(*v * factor) : 0.0;
  };
  // The binary suffixes end in i, which is no decimal suffix, so testing the last letter first
  // cannot mistake "128Mi" for M. "1M" gives 976.5625, rounded to 977.
  if (!text.empty())
    for (auto [suffix, factor] : kDecimal)
      if (text.back() == suffix) return scaled(text.substr(0, text.size() - 1), factor);
  if (text.size() >= 2)
    for (auto [suffix, factor] : kBinary)
      if (text.ends_with(suffix)) return scaled(text.substr(0, text.size() - 2), factor);
  return scaled(text, 1.0 / 1024);
}

std::optional<double> usage_millicores(std::string_view text) {
  auto amount = plain_amount(text);
  if (!amount) return std::nullopt;
  auto [number, suffix] = *amount;
  if (suffix.empty()) return shifted(number, 3);
  if (suffix.size() != 1) return std::nullopt;
  switch (suffix[0]) {
    // A nanocore is 10^-6 millicores: "1500000n" shifts to 1.5 and becomes 2. Only n and u round
    // up; "1.5m" stays 1.5.
    case 'n': return ceiling(shifted(number, -6));
    case 'u': return ceiling(shifted(number, -3));
    case 'm': return shifted(number, 0);
    case 'k': return shifted(number, 6);
    default: return std::nullopt;
  }
}

std::optional<double> usage_kib(std::string_view text) {
  // Suffix, its power of ten and its power of two.
  struct Unit {
    std::string_view suffix;
    int power10, power2;
  };
  static constexpr std::array<Unit, 13> kUnits{{{"Ki", 0, 10},
                                                {"Mi", 0, 20},
                                                {"Gi", 0, 30},
                                                {"Ti", 0, 40},
                                                {"Pi", 0, 50},
                                                {"k", 3, 0},
                                                {"K", 3, 0},
                                                {"M", 6, 0},
                                                {"G", 9, 0},
                                                {"T", 12, 0},
                                                {"P", 15, 0},
                                                {"m", -3, 0},
                                                {"", 0, 0}}};
  auto amount = plain_amount(text);
  if (!amount) return std::nullopt;
  for (const auto& unit : kUnits) {
    // The whole suffix is compared, so the order of the table does not matter, and the empty entry
    // takes plain bytes.
    if (amount->second != unit.suffix) continue;
    auto bytes = shifted(amount->first, unit.power10);
    if (!bytes) return std::nullopt;
    // Subtracting 10 from the unit's power of two turns bytes into KiB: "128Mi" is 128 * 2^10 =
    // 131072, and "1500k" is 1500000 * 2^-10, about 1464.84, rounded to 1465.
    return round_half_up(std::ldexp(*bytes, unit.power2 - 10));
  }
  return std::nullopt;
}

}  // namespace tessaryn
