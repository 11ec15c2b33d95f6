// tessaryn-parse-log: reads standard input as one log stream and prints each of
// its lines as the parsed line the UI would receive, one JSON object per line.
#include <cstdio>
#include <iostream>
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
  std::string line;
  int c;
  bool pending = false;
  while ((c = std::getchar()) != EOF) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      emit(line, hint);
      line.clear();
      pending = false;
    } else {
      line += static_cast<char>(c);
      pending = true;
    }
  }
  if (pending) emit(line, hint);
  return 0;
}
