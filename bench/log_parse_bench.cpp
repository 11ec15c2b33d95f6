// Log line parsing throughput: lines per second ("items_per_second") for streams
// of one format each, for a stream that mixes all formats, and for lines that no
// rule recognises. Each benchmark parses its lines as one stream, so the format
// hint does what it does in a real log stream.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "k8s/log_stream/line.hpp"

using namespace tessaryn::log_stream;

namespace {

// Puts a timestamp and a space before each line, the shape of Kubernetes container logs when
// timestamps are asked for. Index 0 gets 2024-05-01T10:00:10.100000000Z, index 1 gets
// 2024-05-01T10:00:11.100007919Z.
std::vector<std::string> stamped(std::initializer_list<const char*> lines) {
  std::vector<std::string> out;
  int i = 0;
  for (const char* l : lines) {
    // Starting at 10 and wrapping after 50 keeps the seconds within 10 to 59, so they always have
    // two digits without padding.
    out.push_back("2024-05-01T10:00:" + std::to_string(10 + i % 50) + "." + std::to_string(100000000 + i * 7919) +
                  "Z " + l);
    ++i;
  }
  return out;
}

// Built on the first call and kept until the program ends, as are the sets below, so a benchmark
// can hold the returned reference for its whole run.
const std::vector<std::string>& plain_lines() {
  static const auto v = stamped({
      "INFO: server started on port 8080",
      "WARN: cache miss ratio above 0.4",
      "[error] upstream timed out (110: Connection timed out) while reading response header",
      "ERROR | payment failed for order 1234",
      "DEBUG - refreshing token for client web",
      "12:00:01 [Info] worker 3 picked up job 991",
      "<notice>: rotating logs",
      "\x1b[32mINFO\x1b[0m: ready to accept connections",
  });
  return v;
}

// The level is found under level, severity, lvl or log.level, once as a number, and the time is a
// string, a number or absent.
const std::vector<std::string>& json_lines() {
  static const auto v = stamped({
      R"({"level":"info","ts":"2024-05-01T10:00:00.123Z","caller":"server/main.go:88","msg":"listening","addr":":8080"})",
      R"({"level":"warn","ts":1714557600.123,"msg":"slow request","method":"GET","path":"/api/v1/pods","ms":1532.5})",
      R"({"severity":"ERROR","message":"db connection lost","time":"2024-05-01T10:00:00Z","retry":3,"host":"db-0"})",
      R"({"lvl":30,"msg":"request completed","req":{"id":"a1b2","method":"POST"},"res":{"statusCode":201},"responseTime":12})",
      R"({"@timestamp":"2024-05-01T10:00:00.000Z","log.level":"debug","message":"cache hit","key":"user:42"})",
  });
  return v;
}

// Values come bare and quoted with spaces inside; the third line has no time but the stamp in
// front.
const std::vector<std::string>& logfmt_lines() {
  static const auto v = stamped({
      R"(time=2024-05-01T10:00:00Z level=info msg="starting server" addr=:9090 version=2.48.1)",
      R"(ts=2024-05-01T10:00:00.5Z caller=compact.go:523 level=warn msg="compaction took long" duration=12.3s)",
      R"(level=error msg="scrape failed" target=http://10.0.0.7:9100/metrics err="context deadline exceeded")",
      R"(t=2024-05-01T10:00:00+0000 lvl=dbug msg="sending request" logger=tsdb.http url=/api/query)",
  });
  return v;
}

// The severity letter is joined to month and day, so I0501 is an info line of 1 May; no year is
// given.
const std::vector<std::string>& glog_lines() {
  static const auto v = stamped({
      "I0501 10:00:00.123456       1 controller.go:120] Starting controller",
      "W0501 10:00:01.000001      17 reflector.go:324] watch of *v1.Pod ended with: too old resource version",
      "E0501 10:00:02.500000      17 leaderelection.go:330] error retrieving resource lock kube-system/lock",
      "I0501 10:00:03.000000       1 shared_informer.go:311] Waiting for caches to sync",
  });
  return v;
}

const std::vector<std::string>& logback_lines() {
  static const auto v = stamped({
      "2024-05-01 10:00:00.123  INFO 1 --- [           main] o.s.b.w.embedded.tomcat.TomcatWebServer  : Tomcat started on port(s): 8080 (http)",
      "2024-05-01 10:00:01.456  WARN 1 --- [nio-8080-exec-1] o.h.engine.jdbc.spi.SqlExceptionHelper   : SQL Error: 0, SQLState: 08001",
      "2024-05-01 10:00:02,789 ERROR [http-nio-8080-exec-3] com.example.api.OrderController - order 77 failed",
      "2024-05-01 10:00:03.000 DEBUG [scheduling-1] com.example.jobs.Cleanup - removed 12 rows",
  });
  return v;
}

// The first two lines have a version after the priority, the last two the older date without a
// year, and the last no priority either. A priority is facility times 8 plus severity: <34> is 4 *
// 8 + 2.
const std::vector<std::string>& syslog_lines() {
  static const auto v = stamped({
      "<34>1 2024-05-01T10:00:00.003Z mymachine su 1234 ID47 - 'su root' failed for lonvick on /dev/pts/8",
      "<165>1 2024-05-01T10:00:00Z host app 99 ID47 [exampleSDID@32473 iut=\"3\"] An application event",
      "<13>May  1 10:00:00 node-1 sshd[4242]: Accepted publickey for core from 10.0.0.2 port 50022",
      "May  1 10:00:01 node-1 kernel: eth0: link up, 1000Mbps, full-duplex",
  });
  return v;
}

// Wider than its name: the third line has the form of Ruby's logger.
const std::vector<std::string>& python_lines() {
  static const auto v = stamped({
      "2024-05-01 10:00:00,123 - app.db - WARNING - slow query took 2.1s",
      "[2024-05-01 10:00:00,456] INFO in routes: GET /health 200",
      "I, [2024-05-01T10:00:00.789012 #7]  INFO -- rails: Completed 200 OK in 12ms",
      "2024-05-01T10:00:01Z ERROR worker crashed: KeyError 'id'",
  });
  return v;
}

// The empty entry becomes a stamp followed by one space, so a line without a message is timed too.
const std::vector<std::string>& unrecognised_lines() {
  static const auto v = stamped({
      "GET /api/v1/namespaces/default/pods 200 1.2ms",
      "Listening on http://0.0.0.0:3000 with 4 workers and a queue of 128",
      "10.0.0.1 - - [01/May/2024:10:00:00 +0000] \"GET / HTTP/1.1\" 200 612 \"-\" \"curl/8.5.0\"",
      "processed batch 1432 of 9000 (15.9%) in 211 ms",
      "",
      "   at com.example.Service.handle(Service.java:42)",
  });
  return v;
}

// Takes one line from each set in turn, so neighbouring lines come from different sets and a hint
// left by one line rarely suits the next.
std::vector<std::string> mixed_lines() {
  std::vector<std::string> out;
  const std::vector<std::string>* sets[] = {&plain_lines(),   &json_lines(),   &logfmt_lines(),     &glog_lines(),
                                            &logback_lines(), &syslog_lines(), &python_lines(), &unrecognised_lines()};
  // Eight rounds over eight sets give 64 lines. The longest set has 8 lines, so every line is
  // used; shorter sets wrap, as in round i = 5, where the five JSON lines start again at index 0.
  for (size_t i = 0; i < 8; ++i)
    for (const auto* s : sets) out.push_back((*s)[i % s->size()]);
  return out;
}

// Parses one line per iteration and goes round the set for as long as the library asks. The set
// must not be empty, because lines[0] is read before the index is checked.
void run(benchmark::State& state, const std::vector<std::string>& lines) {
  // Lives outside the loop so that one hint serves the whole stream; inside it, each line would
  // start with a fresh one.
  FormatHint hint;
  size_t i = 0;
  for (auto _ : state) {
    LogLine line = parse_log_line("pod-0", "app", lines[i], hint);
    benchmark::DoNotOptimize(line);
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// In these wrappers the set is fetched before run enters its loop, so building the strings is not
// timed.
void BM_LogParse_Plain(benchmark::State& s) { run(s, plain_lines()); }
void BM_LogParse_Json(benchmark::State& s) { run(s, json_lines()); }
void BM_LogParse_Logfmt(benchmark::State& s) { run(s, logfmt_lines()); }
void BM_LogParse_Glog(benchmark::State& s) { run(s, glog_lines()); }
void BM_LogParse_Logback(benchmark::State& s) { run(s, logback_lines()); }
void BM_LogParse_Syslog(benchmark::State& s) { run(s, syslog_lines()); }
void BM_LogParse_Python(benchmark::State& s) { run(s, python_lines()); }
void BM_LogParse_Mixed(benchmark::State& s) {
  // mixed_lines returns a new vector on each call; the static keeps one for the repeated calls the
  // library makes while it settles the iteration count.
  static const auto lines = mixed_lines();
  run(s, lines);
}
void BM_LogParse_Unrecognised(benchmark::State& s) { run(s, unrecognised_lines()); }

}  // namespace

BENCHMARK(BM_LogParse_Plain);
BENCHMARK(BM_LogParse_Json);
BENCHMARK(BM_LogParse_Logfmt);
BENCHMARK(BM_LogParse_Glog);
BENCHMARK(BM_LogParse_Logback);
BENCHMARK(BM_LogParse_Syslog);
BENCHMARK(BM_LogParse_Python);
BENCHMARK(BM_LogParse_Mixed);
BENCHMARK(BM_LogParse_Unrecognised);
