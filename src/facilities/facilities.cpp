/*
 * Answers the commands named "plugin:facility|name" that pages send. facility_handler builds one
 * Facilities behind a shared pointer and returns a closure over run, which splits the command,
 * picks a branch by facility and answers through the call's resolver. Helpers return a value or
 * throw, and run turns a throw into a rejection or into false, which leaves the call unanswered
 * here. The dialog branch differs: its answer comes from a callback, where a save dialog's path is
 * also granted to the window so that its fs commands may write there.
 */
#include "facilities/facilities.hpp"

#include <fmt/format.h>

#include "facilities/args.hpp"
#include <sys/utsname.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <stdexcept>

#include "facilities/paths.hpp"
#include "facilities/windows.hpp"
#include "platform/host/dirs.hpp"
#include "platform/net/url.hpp"
#include "platform/process/process.hpp"
#include "platform/webview/permissions.hpp"

namespace tessaryn::facilities {

namespace {

// "en_US.UTF-8" -> "en-US"; none when the locale is C or POSIX.
json::value locale_tag() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // The first variable that is set and not empty decides, so LC_ALL=C gives null even when LANG
  // names a language. "C.UTF-8" is cut to "C" and gives null as well.
  for (const char* n : names) {
    const char* v = std::getenv(n);
    if (!v || !*v) continue;
    std::string s(v);
    s = s.substr(0, s.find_first_of(".@"));
    if (s == "C" || s == "POSIX") return nullptr;
    for (char& c : s)
      if (c == '_') c = '-';
    return json::string(s);
  }
  return nullptr;
}

json::value os_info(std::string_view name) {
  struct utsname u {};
  uname(&u);
  if (name == "arch") return json::string(u.machine);
  if (name == "family") return "unix";
  if (name == "os_type" || name == "platform") return "linux";
  if (name == "version") return json::string(u.release);
  if (name == "exe_extension") return "";
  if (name == "locale") return locale_tag();
  if (name == "hostname") {
    // The buffer is zeroed and its last byte is held back from gethostname, so the text is
    // terminated even if the name fills the rest.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return nullptr;
    return json::string(host);
  }
  // This is not an invalid_argument, so run rejects the call with this text instead of returning
  // false.
  throw std::logic_error("unknown OS information");
}
}  // namespace

// Searches PATH for a candidate that access() reports as executable and puts the path found in
// place of argv[0]. The other arguments go on unchanged.
std::string launch_detached(const std::vector<std::string>& argv) {
  std::string program = argv.empty() ? std::string() : argv.front();
  auto found = process::search_path(program, process::environment_variable("PATH").value_or(""), [](const std::string& c) { return access(c.c_str(), X_OK) == 0; });
  if (!found) return fmt::format("{} was not found", program);
  process::SpawnOptions opts;
  opts.argv = argv;
  opts.argv[0] = *found;
  // The child is detached below and nobody here would read its output; a pipe left unread could
  // fill up and block it.
  opts.pipe_stdout = opts.pipe_stderr = false;
  process::Child child;
  if (auto failure = process::spawn(opts, child)) return failure->message;
  child.detach();
  return {};
}

// settings_ is declared first and therefore initialised first. The other two must read settings_
// and not the parameter, which has been moved from by then.
Facilities::Facilities(Settings settings)
    : settings_(std::move(settings)), shell_open_(settings_.shell_open_pattern), stores_(settings_.data_dir) {}

json::value Facilities::app(std::string_view name, Invoke& inv) {
  if (name == "name") return json::string(settings_.product_name);
  if (name == "version") return json::string(settings_.version);
  if (name == "identifier") return json::string(settings_.identifier);
  if (name == "shell_version") return json::string(inv.app ? inv.app->webview_version() : std::string());
  if (name == "supports_multiple_windows") return true;
  // run catches invalid_argument and returns false, so an unknown name is left unanswered rather
  // than rejected.
  throw std::invalid_argument("unsupported");
}

// Picks the target by facility, checks it and hands it to the launcher as a single argument of
// xdg-open. The length is tested before the pattern or the opener check sees the text. Each
// refusal is thrown, and run passes its text to the page.
json::value Facilities::open_external(std::string_view facility, std::string_view name, const json::object& args) {
  std::string target;
  if (facility == "shell") {
    target = text_arg(args, "path");
    if (target.size() > webview::kMaxShellOpenTarget)
      throw std::runtime_error(fmt::format("Scoped command argument at position 0 is longer than {} bytes",
                                           webview::kMaxShellOpenTarget));
    if (!shell_open_.admits(target))
      throw std::runtime_error(fmt::format("Scoped command argument at position 0 was found, but failed regex validation {}",
                                           net::mask_userinfo(target)));
  } else if (name == "open_url") {
    target = text_arg(args, "url");
    if (target.size() > webview::kMaxShellOpenTarget)
      throw std::runtime_error(fmt::format("The url is longer than {} bytes", webview::kMaxShellOpenTarget));
    if (!webview::opener_admits(target))
      throw std::runtime_error(fmt::format("Not allowed to open url {}", net::mask_userinfo(target)));
  } else {
    // Shows the folder that holds the item.
    std::string text = text_arg(args, "path");
    if (text.size() > webview::kMaxShellOpenTarget)
      throw std::runtime_error(fmt::format("The path is longer than {} bytes", webview::kMaxShellOpenTarget));
    std::filesystem::path item = text;
    std::error_code ec;
    // The error_code overload returns false when the path cannot be examined, so that case gets
    // the same refusal as a missing item.
    if (!item.is_absolute() || !std::filesystem::exists(item, ec))
      throw std::runtime_error(fmt::format("Not allowed to reveal {}", item.string()));
    // "/home/u/a/b.txt" leads to "/home/u/a".
    target = item.parent_path().string();
  }
  std::string error = settings_.launch({"xdg-open", target});
  if (!error.empty()) throw std::runtime_error(fmt::format("Failed to open {}: {}", net::mask_userinfo(target), error));
  return nullptr;
}

void Facilities::dialog(std::string_view name, Invoke& inv, const json::object& args) {
  AppHandle::DialogRequest request;
  request.save = name == "save";
  const json::value* options = args.if_contains("options");
  const json::object* o = options ? options->if_object() : nullptr;
  // Only the JSON value true counts; the number 1 or the text "true" reads as unset.
  auto flag = [&](std::string_view key) { return o && o->contains(key) && o->at(key) == true; };
  auto text = [&](std::string_view key) {
    const json::value* v = o ? o->if_contains(key) : nullptr;
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
  };
  // A save dialog answers with one path, so both flags are forced off for it whatever the page
  // asked.
  request.multiple = !request.save && flag("multiple");
  request.directory = !request.save && flag("directory");
  request.title = text("title");
  request.default_path = text("defaultPath");
  Resolver resolver = inv.resolver;
  std::string label = inv.window_label;
  bool multiple = request.multiple;
  // The callback holds this weakly, so an open dialog does not keep the grants alive after
  // Facilities is gone. The label and resolver are copied because inv is only a reference to the
  // caller's object.
  std::weak_ptr<FileAccess> files = files_;
  inv.app->file_dialog(label, request,
                       [resolver, label, multiple, save = request.save, files](
                           std::optional<std::vector<std::string>> paths, std::string error) {
                         if (!error.empty()) return resolver.reject_text(error);
                         // No path and no error is not a failure: the page gets null.
                         if (!paths || paths->empty()) return resolver.resolve(nullptr);
                         if (save) {
                           // The grant must come before the answer. The page may send its write as
                           // soon as it has the path, and FileAccess refuses a path without a
                           // grant.
                           if (auto f = files.lock()) f->grant(label, paths->front());
                           return resolver.resolve(json::string(paths->front()));
                         }
                         if (!multiple) return resolver.resolve(json::string(paths->front()));
                         json::array out;
                         for (auto& p : *paths) out.emplace_back(p);
                         resolver.resolve(std::move(out));
                       });
}

bool Facilities::run(Invoke& inv) {
  std::string_view command = inv.command;
  if (!command.starts_with("plugin:")) return false;
  // Skips the 7 characters of "plugin:". For "plugin:fs|write_file" the rest is "fs|write_file",
  // the bar is at 2, the facility is "fs" and the name is "write_file".
  std::string_view rest = command.substr(7);
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return false;
  std::string_view facility = rest.substr(0, bar), name = rest.substr(bar + 1);
  // Static because args below is a reference that may bind to it. A payload that is missing or not
  // an object reads as no arguments, so a command that needs one refuses by naming it.
  static const json::object empty;
  const json::value* payload = std::get_if<json::value>(&inv.payload);
  const json::object& args = payload && payload->is_object() ? payload->get_object() : empty;
  try {
    if (facility == "app") {
      if (name == "bundle_type" || name == "register_listener" || name == "remove_listener") return false;
      inv.resolver.resolve(app(name, inv));
    } else if (facility == "event") {
      if (name == "emit" || name == "emit_to") {
        // An event sent without a payload carries null.
        json::value body = args.contains("payload") ? args.at("payload") : json::value();
        if (name == "emit") inv.app->emit_all(text_arg(args, "event"), std::move(body));
        else inv.app->emit_to(text_arg(args, "target"), text_arg(args, "event"), std::move(body));
      }
      // Listening happens in the page: every event reaches every page's bridge.
      inv.resolver.resolve(nullptr);
    } else if (facility == "os") {
      inv.resolver.resolve(os_info(name));
    } else if (facility == "path") {
      json::value out = run_path(name, args, settings_.data_dir);
      // run_path returns null for a command it does not know. Resolving that would look like an
      // answer, so the call is reported as not handled.
      if (out.is_null() && name != "resolve_directory") return false;
      inv.resolver.resolve(std::move(out));
    } else if (facility == "dialog") {
      // Nothing is resolved here, since the callback set up in dialog answers once the dialog has
      // ended.
      dialog(name, inv, args);
    } else if (facility == "clipboard") {
      if (name == "read_text") {
        auto text = inv.app->clipboard_text();
        if (!text) throw std::runtime_error("the clipboard holds no text");
        inv.resolver.resolve(json::string(*text));
      } else {
        if (!inv.app->set_clipboard_text(text_arg(args, "text"))) throw std::runtime_error("the clipboard is not available");
        inv.resolver.resolve(nullptr);
      }
    } else if (facility == "fs") {
      inv.resolver.resolve(files_->run(inv.window_label, name, args));
    } else if (facility == "store") {
      inv.resolver.resolve(stores_.run(name, args));
    } else if (facility == "window" || facility == "webview") {
      inv.resolver.resolve(run_window_command(facility, name, args, inv));
    } else if (facility == "shell" || facility == "opener") {
      inv.resolver.resolve(open_external(facility, name, args));
    } else {
      return false;
    }
  } catch (const std::invalid_argument&) {
    // invalid_argument derives from std::exception, so its handler has to stand first or it would
    // not be reached.
    return false;
  } catch (const std::exception& e) {
    inv.resolver.reject_text(e.what());
  }
  return true;
}

std::function<bool(Invoke&)> facility_handler(Settings settings, std::function<void()>* quit) {
  // The returned handler and the quit closure share ownership, so quit can still flush the stores
  // after the handler has been dropped.
  auto f = std::make_shared<Facilities>(std::move(settings));
  if (quit) *quit = [f] { f->quit(); };
  return [f](Invoke& inv) { return f->run(inv); };
}

}  // namespace tessaryn::facilities
