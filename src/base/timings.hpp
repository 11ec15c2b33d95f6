#pragma once
// Every timing and limit the application fixes lives here, so that tests can
// shorten them.
#include <chrono>
#include <cstddef>
#include <string>

namespace tessaryn {

using Millis = std::chrono::milliseconds;

struct Timings {
  // Longest wait for the login shell when its environment is imported.
  Millis login_shell_limit{10'000};

  // Resource watchers.
  Millis watch_backoff_initial{500};
  Millis watch_backoff_max{60'000};
  Millis watch_backoff_reset_after{30'000};
  // Quiet time after an error before "connected" is sent; pause after the stream ended.
  Millis watch_recovery{10'000};
  Millis watch_end_pause{5'000};
  // A watch that the server ends sooner than this without sending an event
  // counts as a failure, so that a server closing every watch at once is not
  // asked again at full speed.
  Millis watch_quick_end{1'000};
  // A watch that sends nothing this long is resumed as if the server had
  // ended it (the server ends a watch after 290 s, plus a margin).
  Millis watch_idle_limit{330'000};

  // Sign-in runs: the longest a tool may run, and how long the readers of a
  // failed tool may still finish.
  Millis sign_in_limit{600'000};
  Millis sign_in_reader_grace{2'000};

  // Credential-plugin retry wait of watchers.
  Millis exec_retry_first_probe{1'000};
  Millis exec_retry_interval{30'000};

  // How long a metrics subscription is answered with changes only before it
  // starts afresh with every record.
  Millis metrics_subscription_lifetime{300'000};
  // How long a cancelled helm upgrade may take to stop after SIGTERM before it is killed.
  Millis helm_upgrade_stop_grace{30'000};

  // How long a context's node count is reused.
  Millis node_count_reuse{28'800'000};

  // From the close of the last window to hiding the application.
  Millis window_close_delay{50};
  Millis fullscreen_window_close_delay{1'000};

  // How long the browser transport keeps a window whose page went away (a
  // reload comes back within it).
  Millis browser_page_grace{3'000};

  // What a window's page has not taken yet: past this many bytes its channels
  // are ended (answers and events still go).
  std::size_t window_outbox_limit = 64 * 1024 * 1024;

  // The loopback server of the browser transport: how long a request may take
  // to arrive, how many connections it holds that have not shown the invoke
  // key (the oldest goes when one more comes), and the pause after a failed
  // accept.
  Millis local_request_limit{10'000};
  std::size_t local_unkeyed_connections = 64;
  Millis local_accept_retry{100};

  // How long the saved state of a "main-..." window is kept while no window
  // with that label is seen.
  Millis window_state_keep{30LL * 24 * 3'600'000};

  // Log streams: the back-off between attempts, and how long followed lines
  // may wait for their batch to fill.
  Millis log_backoff_initial{250};
  Millis log_backoff_max{30'000};
  Millis log_batch_interval{100};

  // The longest a kubectl or helm run to completion may take (a helm rollback
  // or uninstall that waits for its resources included).
  Millis cli_run_limit{900'000};
  // How long the output readers of a spawned kubectl or helm that has exited
  // may still finish (a child of its own may hold a pipe open).
  Millis cli_reader_grace{2'000};

  // Terminal sessions: how long after the start the start command is typed; how
  // much unread output a session holds before its reader pauses (a read answers
  // all of it), for a page in a browser and for a window: a browser's socket
  // costs the page a task per message, so its answers are long (the pane takes
  // them as bytes, with no string made); a window's engine copies an answer
  // between its processes and makes its string in the page's thread, which at a
  // megabyte costs frames, so a window's are half that; how long a read of a
  // session with no output waits for some (the echo of a key written just before
  // comes in the answer of the read sent with it); how long a read that follows
  // one that found the queue full waits for it to fill again (the page then has
  // a second read out, and an answer of a few bytes would cost it a round of its
  // own); how long a hung-up shell may take to exit before it is killed.
  Millis terminal_command_delay{500};
  std::size_t terminal_output_limit = 1024 * 1024;
  std::size_t terminal_window_output_limit = 512 * 1024;
  Millis terminal_read_wait{20};
  Millis terminal_fill_wait{10};
  Millis terminal_kill_grace{1'000};

  // The longest a credential plugin may run.
  Millis credential_plugin_limit{300'000};

  // What a server or a plugin can make us hold: the body of an API answer, one
  // line of a watch, the part of an error answer read for its message, and of
  // a credential plugin's or sign-in tool's output the last bytes of standard
  // error, each line cut at a bound.
  std::size_t api_body_limit = std::size_t{1} << 30;
  std::size_t watch_line_limit = std::size_t{64} << 20;
  std::size_t api_error_body_limit = std::size_t{1} << 20;
  std::size_t plugin_stderr_keep = std::size_t{64} << 10;
  std::size_t tool_line_limit = std::size_t{16} << 10;
  // What the answers being read at one time hold together (bodies, lists read
  // item by item, the unfinished lines of watches and logs): the answer that
  // would take more fails as too large, the others go on. And the longest
  // single string or number of a list read item by item (nothing that long
  // is in a real object).
  std::size_t api_bodies_budget = std::size_t{3} << 29;
  std::size_t json_value_limit = std::size_t{64} << 20;

  // How long a failed credential plugin of a context is not run again by client builds.
  Millis exec_failure_memo{10'000};

  // Posts to the web service: connecting (TLS and proxy included), and the
  // whole request up to the last byte of the reply.
  Millis service_connect_limit{10'000};
  Millis service_request_limit{30'000};
  // The longest a WebSocket upgrade of the API server may take, from
  // connecting to the 101.
  Millis websocket_upgrade_limit{30'000};
  // Port forwards: the pause after a failed accept (without file descriptors
  // every accept fails at once), and how long a replacement waits for the
  // port that the forward it replaces still holds.
  Millis port_forward_accept_retry{100};
  Millis port_forward_rebind_wait{5'000};
  // A v4 session, which cannot pass on the local end of stream, is closed
  // once the pod has sent nothing for this long after the local side ended;
  // a tunnelled session waits this long at its end for the error stream.
  Millis port_forward_half_close_idle{60'000};
  Millis port_forward_error_wait{5'000};

  // How long a crashing thread waits for its crash report before it goes on.
  Millis crash_report_limit{5'000};

  // Updates: connecting and each read of the feed and the versions list, a
  // download that brings no byte for this long, and the largest download.
  Millis update_connect_limit{30'000};
  Millis update_read_limit{30'000};
  Millis update_stall_limit{60'000};
  std::size_t update_size_limit = std::size_t{512} << 20;
  // The shortest span between two progress events of a download (the last
  // one, at the end, always goes).
  Millis update_progress_interval{100};
};

// A span as messages give it: "300 s", "0.25 s".
std::string seconds_text(Millis span);

const Timings& timings();
// Replaces the table (tests only; call before the code under test runs).
void set_timings(const Timings& t);

}  // namespace tessaryn
