/*
 * Turns a level, a target and a message into one line and sends it to a console stream and a file,
 * both kept in a single Logger behind one mutex. write() masks the message, takes the lock, stamps
 * the time, then formats and writes. It does not check the level itself; log() has done so through
 * enabled(). Until init() runs, records go to stdout, unmasked, with Info as the threshold.
 */
#include "base/logging.hpp"

#include <fmt/chrono.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "base/rotating_file.hpp"

namespace tessaryn::logging {

namespace {
struct Logger {
  std::mutex mutex;
  std::FILE* console = stdout;
  std::unique_ptr<RotatingFile> file;
  Clock clock;
};
Logger& logger() {
  static Logger* l = new Logger();  // outlives static destruction: workers may still log
  return *l;
}
// Atomic, as enabled() and write() read these two without the logger's mutex.
std::atomic<int> current_level{static_cast<int>(Level::Info)};
std::atomic<std::string (*)(std::string_view)> message_mask{nullptr};

std::string_view colour(Level l) {
  switch (l) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    default: return "\x1b[37m";
  }
}
}  // namespace

std::string_view level_name(Level l) {
  switch (l) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: break;
  }
  return "OFF";
}

void init(const Config& config) {
  auto& l = logger();
  std::lock_guard lk(l.mutex);
  current_level = static_cast<int>(config.level);
  message_mask = config.mask;
  l.console = config.console;
  l.clock = config.clock;
  l.file.reset();
  if (!config.directory.empty())
    l.file = std::make_unique<RotatingFile>(config.directory, config.product, config.rotate_at, config.clock);
}

Level level() { return static_cast<Level>(current_level.load(std::memory_order_relaxed)); }
void set_level(Level level) { current_level = static_cast<int>(level); }

std::string format_record(Level level, std::string_view target, std::string_view message,
                          std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{:[%Y-%m-%d][%H:%M:%S]}[{}{}\x1b[0m][{}] {}", tm, colour(level), level_name(level), target,
                     message);
}

namespace {
// Appends the escaped form of text to out while out stays within limit;
// returns how many bytes of text it took (whole characters only).
std::size_t escape_into(std::string& out, std::string_view text, std::size_t limit) {
  std::size_t i = 0;
  char hex[8];
  while (i < text.size()) {
    // Unsigned, or the bytes of multi-byte characters could be negative and pass for controls
    // below 0x20.
    const auto c = static_cast<unsigned char>(text[i]);
    std::string_view piece;
    std::size_t took = 1;
    if (c == '\n') piece = "\\n";
    else if (c == '\r') piece = "\\r";
    else if (c == '\t') piece = "\\t";
    else if (c < 0x20 || c == 0x7f) piece = std::string_view(hex, fmt::format_to(hex, "\\x{:02x}", c) - hex);
    else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
             static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // The C1 controls in UTF-8: some terminals take U+009B as the start of a sequence.
      piece = std::string_view(hex, fmt::format_to(hex, "\\u{:04x}", static_cast<unsigned char>(text[i + 1])) - hex);
      // U+009B is the bytes c2 9b: the second byte equals the code point, and both are consumed
      // for one escape.
      took = 2;
    } else {
      // A character of several bytes stays whole.
      if (c >= 0xc0)
        while (i + took < text.size() && took < 4 && (static_cast<unsigned char>(text[i + took]) & 0xc0) == 0x80) ++took;
      piece = text.substr(i, took);
    }
    // A piece goes in whole or not at all: with 8191 bytes in out, a line feed needs two more, and
    // 8193 exceeds 8192, so the loop stops before it.
    if (out.size() + piece.size() > limit) break;
    out += piece;
    i += took;
  }
  return i;
}
}  // namespace

std::string escape_controls(std::string_view text) {
  constexpr std::size_t kLimit = 8 * 1024;
  std::string out;
  out.reserve(std::min(text.size(), kLimit) + 32);
  std::size_t took = escape_into(out, text, kLimit);
  // The size given is that of the unescaped input, and this suffix comes on top of the limit.
  if (took < text.size()) fmt::format_to(std::back_inserter(out), " \u2026 ({} bytes)", text.size());
  return out;
}

void write(Level level, std::string_view target, std::string_view message) {
  std::string masked;
  if (auto mask = message_mask.load()) {
    // masked owns the text that message views from here on, so it has to live until the line is
    // formatted.
    masked = mask(message);
    message = masked;
  }
  auto& l = logger();
  // Held across the clock and both targets, so lines from several threads neither mix nor change
  // order between console and file.
  std::lock_guard lk(l.mutex);
  auto when = l.clock ? l.clock() : std::chrono::system_clock::now();
  std::string line = format_record(level, target, message, when);
  line += '\n';
  if (l.console) {
    std::fwrite(line.data(), 1, line.size(), l.console);
    std::fflush(l.console);
  }
  if (l.file) l.file->write(line);
}

}  // namespace tessaryn::logging
