#pragma once
// The process logger. Each record carries a target named after its module
// ("tessaryn::state") and is written to the console stream and the log file as
// "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message" (UTC, level in colour).
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tessaryn::logging {

enum class Level { Off = 0, Error, Warn, Info, Debug, Trace };

using Clock = std::function<std::chrono::system_clock::time_point()>;

struct Config {
  Level level = Level::Info;
  std::FILE* console = stdout;       // nullptr: no console target
  std::filesystem::path directory;   // empty: no file target
  std::string product = "Tessaryn";  // the file is "{product}.log"
  std::uintmax_t rotate_at = 1024 * 1024;
  Clock clock;                       // empty: the system clock
  // Applied to every message before it is written (what must not leave the
  // screen, such as sign-in codes); none: messages are written as they are.
  std::string (*mask)(std::string_view message) = nullptr;
};

// Sets up the targets. May be called again (tests); earlier records stay where they went.
void init(const Config& config);

Level level();
void set_level(Level level);
inline bool enabled(Level l) { return l != Level::Off && static_cast<int>(l) <= static_cast<int>(level()); }

void write(Level level, std::string_view target, std::string_view message);

// The record as it is written, without the line feed.
std::string format_record(Level level, std::string_view target, std::string_view message,
                          std::chrono::system_clock::time_point when);

std::string_view level_name(Level level);

// Text from outside (API answers, plugin output, names, page messages) with its controls shown as escapes
// ("\n", "\t", "\x1b", "\u009b"), so that it can neither start a record nor drive a terminal, and cut at a
// character past 8 KiB, followed by " … ({n} bytes)", so that a cluster or a child cannot fill the disk.
std::string escape_controls(std::string_view text);

namespace detail {
template <class T>
decltype(auto) loggable(T&& v) {
  if constexpr (std::is_convertible_v<const std::remove_cvref_t<T>&, std::string_view>)
    return escape_controls(std::string_view(v));
  else
    return std::forward<T>(v);
}
template <class... B>
std::string format_args(fmt::string_view f, B&&... b) {
  return fmt::vformat(f, fmt::make_format_args(b...));
}
}  // namespace detail

// Every text argument is escaped and cut; the format text itself is ours and kept.
template <class... A>
void log(Level l, std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(l)) write(l, target, detail::format_args(f, detail::loggable(std::forward<A>(a))...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) { log(Level::Error, target, f, std::forward<A>(a)...); }
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) { log(Level::Warn, target, f, std::forward<A>(a)...); }
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) { log(Level::Info, target, f, std::forward<A>(a)...); }
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) { log(Level::Debug, target, f, std::forward<A>(a)...); }
template <class... A>
void trace(std::string_view target, fmt::format_string<A...> f, A&&... a) { log(Level::Trace, target, f, std::forward<A>(a)...); }

}  // namespace tessaryn::logging
