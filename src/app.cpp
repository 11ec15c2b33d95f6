#include "app.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/logging.hpp"
#include "env.hpp"
#include "observability.hpp"
#include "platform/host/dirs.hpp"
#include "platform/net/tls.hpp"

namespace tessaryn {

AppContext build_on_large_stack(const std::function<AppContext()>& fn) {
  struct Job {
    const std::function<AppContext()>* fn;
    std::optional<AppContext> result;
    bool failed = false;
  } job{&fn, std::nullopt, false};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t th;
  auto entry = [](void* p) -> void* {
    auto* j = static_cast<Job*>(p);
    try {
      j->result = (*j->fn)();
    } catch (...) {
      j->failed = true;
    }
    return nullptr;
  };
  if (pthread_create(&th, &attr, entry, &job) != 0) {
    pthread_attr_destroy(&attr);
    panic("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attr);
  pthread_join(th, nullptr);
  if (job.failed || !job.result) {
    std::fputs("the generated application configuration panicked during its creation\n", stderr);
    std::exit(101);
  }
  return std::move(*job.result);
}

void init_process_logging(const AppContext& ctx, bool console_is_stderr) {
  logging::Config cfg;
  cfg.level = log_level_from_env();
  cfg.console = console_is_stderr ? stderr : stdout;
  cfg.directory = host::log_dir(ctx.identifier);
  cfg.product = ctx.product_name;
  logging::init(cfg);
}

int app_main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  // 1. Crash hook. Logging is set up at once so that the records of the next
  //    steps reach the log like every later record.
  install_crash_hook();
  AppContext defaults;
  init_process_logging(defaults, false);
  // 2. Open-files limit.
  raise_fd_limit(system_rlimit_ops());
  // 3. The login shell's environment and PATH completion.
  import_shell_environment();
  // 4. TLS provider.
  if (!net::install_tls_provider()) panic("the fallback crypto provider could not be installed");
  // 5. Application configuration, on a thread with an 8 MiB stack.
  AppContext ctx = build_on_large_stack(app_context);
  logging::info("tessaryn", "{} {} is starting", ctx.product_name, ctx.version);
  const char* path = std::getenv("PATH");
  logging::info("tessaryn", "Current PATH is {}", path ? path : "");
  // 6-8. The shell facilities, hooks and the event loop are started by the desktop shell.
  logging::error("tessaryn", "this build has no desktop shell yet; use tessaryn-invoke to run commands");
  return 1;
}

}  // namespace tessaryn
