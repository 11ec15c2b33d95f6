// tessaryn-parse-log: reads standard input as one log stream and prints each of
// its lines as the parsed line the UI would receive, one JSON object per line.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/text.hpp"
#include "k8s/log_stream/line.hpp"

using namespace tessaryn;
using namespace tessaryn::log_stream;

namespace {

constexpr std::string_view kUsage =
    "usage: tessaryn-parse-log [--hint FORMAT]\n"
    "Reads log lines from standard input and prints one parsed line as JSON per input line.\n"
    "FORMAT, the stream's format hint at the start: Json, Logfmt, Glog, Logback, Syslog or Python.\n";

void emit(std::string_view raw, FormatHint& hint) {
  LogLine line = parse_log_line("", "", utf8_lossy(raw), hint);
  std::string out = write_json(serialize_log_line(line));
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  FormatHint hint;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(std::string(kUsage).c_str(), stdout);
      return 0;
    }
    if (arg == "--hint" && i + 1 < argc) {
      hint = format_from_name(argv[++i]);
      if (!hint) {
        std::fprintf(stderr, "tessaryn-parse-log: unknown format %s\n", argv[i]);
        return 2;
      }
      continue;
    }
    std::fputs(std::string(kUsage).c_str(), stderr);
    return 2;
  }

  // Lines end at "\n" with a "\r" before it removed; a last line without "\n"
  // still counts.
  std::string pending;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
    pending.append(chunk, n);
    size_t start = 0, end;
    while ((end = pending.find('\n', start)) != std::string::npos) {
      std::string_view line(pending.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      emit(line, hint);
      start = end + 1;
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) emit(pending, hint);
  return 0;
}
