#include "app.hpp"

#include <algorithm>

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/logging.hpp"
#include "base/panic.hpp"
#include "base/text.hpp"
#include "command/dispatch.hpp"
#include "deeplink.hpp"
#include "deviceid.hpp"
#include "dock.hpp"
#include "env.hpp"
#include "menu.hpp"
#include "facilities/facilities.hpp"
#include "base/redact.hpp"
#include "observability.hpp"
#include "preferences.hpp"
#include "zeltserver.hpp"
#include "platform/host/dirs.hpp"
#include "platform/net/tls.hpp"
#include "platform/process/environment.hpp"
#include "state/app_state.hpp"
#include "state/metrics_cache.hpp"
#include "state/node_count_cache.hpp"
#include "state/reset.hpp"
#include "terminal/sessions.hpp"
#include "window.hpp"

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

void init_process_logging(const AppContext& ctx) {
  logging::Config cfg;
  cfg.level = log_level_from_env();
  cfg.console = stdout;
  cfg.directory = host::log_dir(ctx.identifier);
  cfg.product = ctx.product_name;
  cfg.mask = mask_device_codes;
  logging::init(cfg);
}

std::shared_ptr<TessarynState> make_identified_state(AppHandle& app) {
  return make_state(device_id(), device_name(), user_agent(app.webview_version()));
}

std::string setup_app(const std::shared_ptr<AppHandle>& app, const AppContext& ctx,
                      const std::vector<std::string>& start_links) {
  // 1-2. The start-up records.
  logging::info("tessaryn", "{} {} is starting", ctx.product_name, ctx.version);
  auto path = process::environment_variable("PATH").value_or("");
  logging::debug("tessaryn", "Current PATH is {}", is_valid_utf8(path) ? path : "");
  app->paths = {host::config_dir(ctx.identifier), host::log_dir(ctx.identifier)};
  // A preferences file that cannot be read is moved aside now, and every window says so.
  check_preferences_at_start(*app);
  // 3-4. The shared state objects; a type registered already keeps its value.
  if (!app->state) app->state = make_identified_state(*app);
  if (!app->metrics) app->metrics = std::make_shared<MetricsCache>();
  if (!app->node_counts) app->node_counts = std::make_shared<NodeCountCache>();
  if (!app->terminals) app->terminals = std::make_shared<TerminalSessions>();
  // 5. The menu handler is the shell's menu_event hook (shell_options).
  // 6. The first window, or the windows the start-up deep links ask for.
  if (start_links.empty()) create_window(app, "");
  else handle_deep_link(app, start_links);
  // 7. The handle for the New Window action.
  store_dock_app_handle(app);
  return {};
}

webview::ShellOptions shell_options(const AppContext& ctx, CommandHandler handler,
                                    std::vector<std::string> start_links) {
  webview::ShellOptions opt;
  // Facilities, in their order: single instance (the application id), window
  // state, logging (already running); the others join with their features.
  opt.application_id = ctx.identifier;
  opt.product_name = ctx.product_name;
  opt.about = about_info(ctx);
  opt.assets = ctx.assets;
  opt.script_hashes = ctx.script_hashes;
  opt.window_state_file = host::config_dir(ctx.identifier) / ".window-state.json";
#ifndef NDEBUG
  opt.developer_extras = true;
#endif
#ifdef TESSARYN_UI_DEV_URL
  opt.dev_url = TESSARYN_UI_DEV_URL;
#endif
  facilities::Settings settings{ctx.product_name, ctx.version, ctx.identifier,
                                host::log_dir(ctx.identifier).parent_path(), ctx.shell_open_pattern};
  std::function<void()> quit_facilities;
  opt.facility = facilities::facility_handler(std::move(settings), &quit_facilities);
  // The hooks and the command handler.
  opt.menu_event = [](const std::shared_ptr<AppHandle>& app, std::string_view id) {
    handle_menu_event(app, id, MenuPages{}, [](const std::string& url) { facilities::launch_detached({"xdg-open", url}); });
  };
  opt.setup = [ctx, start_links = std::move(start_links)](const std::shared_ptr<AppHandle>& app) {
    return setup_app(app, ctx, start_links);
  };
  opt.window_event = [](const std::shared_ptr<AppHandle>& app, WindowEvent& event) { handle_window_event(app, event); };
  opt.invoke = [handler](Invoke inv) { handle_invoke(handler, std::move(inv)); };
  opt.quit = [quit_facilities](const std::shared_ptr<AppHandle>& app) {
    if (app->state) stop_watchers_and_forwards(*app->state);
    quit_facilities();
  };
  opt.second_launch = [](const std::shared_ptr<AppHandle>& app, std::vector<std::string> argv) {
    handle_second_instance(app, argv);
  };
  return opt;
}

int app_main(int argc, char** argv, const DesktopPlatform& platform) {
  // 1. Crash hook. Logging is set up at once so that the records of the next
  //    steps reach the log like every later record.
  install_crash_hook();
  set_panic_report_sender([](const std::string& description) { send_panic_report(description, user_agent("unknown")); });
  AppContext defaults;
  init_process_logging(defaults);
  // 2. Open-files limit.
  raise_fd_limit(system_rlimit_ops());
  // 3. The login shell's environment and PATH completion fill the child
  //    environment off the start-up path: whatever reads it waits for it. The
  //    log level of the imported environment applies when it lands.
  begin_shell_environment_import([] { logging::set_level(log_level_from_env()); });
  // 4. TLS provider.
  if (!net::install_tls_provider()) panic("the fallback crypto provider could not be installed");
  // 5. Application configuration, on a thread with an 8 MiB stack.
  AppContext ctx = build_on_large_stack([&] { return app_context(platform.assets); });
  // 6-7. Facilities, hooks and the command handler.
  std::vector<std::string> args(argv, argv + argc);
  webview::ShellOptions options = shell_options(ctx, &dispatch_at_current_level, deep_links_in(args));
  // A restart runs the program with these arguments again; a browser run
  // with test controls lets the environment stand in for built-in settings.
  auto has = [&](std::string_view a) { return std::find(args.begin() + 1, args.end(), a) != args.end(); };
  bool test_run = has("--serve") && has("--test-controls");
  options.setup = [setup = std::move(options.setup), rest = std::vector<std::string>(args.begin() + 1, args.end()),
                   test_run](const std::shared_ptr<AppHandle>& app) {
    app->start_arguments = rest;
    if (test_run) app->test_settings = AppHandle::TestSettings::FromEnvironment;
    return setup(app);
  };
  // 8. The event loop.
  std::string error = platform.run(std::move(options), argc, argv);
  if (!error.empty()) {
    logging::error("tessaryn", "running the application failed: {}", error);
    panic("running the application failed: " + error);
  }
  return 0;
}

}  // namespace tessaryn
