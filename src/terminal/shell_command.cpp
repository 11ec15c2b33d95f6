#include "terminal/shell_command.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app_context.hpp"
#include "base/text.hpp"
#include "platform/process/process.hpp"

namespace tessaryn::terminal {

namespace {
bool regular_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A program this user can run by its full path.
bool runnable_file(const std::string& p) {
  return p.starts_with('/') && regular_file(p) && ::access(p.c_str(), X_OK) == 0;
}

// A field of the user's entry in the password database; empty when there is none.
std::string account_field(char* passwd::*field) {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->*field)
    return found->*field;
  return {};
}

std::string home_directory(const process::Environment& env) {
  if (auto home = process::variable(env, "HOME"); home && !home->empty()) return *home;
  return account_field(&passwd::pw_dir);
}
}  // namespace

std::optional<std::string> account_login_shell() {
  std::string shell = account_field(&passwd::pw_shell);
  if (shell.empty() || !is_valid_utf8(shell)) return std::nullopt;
  return shell;
}

std::string choose_shell(const std::optional<std::string>& requested, const process::Environment& env,
                         const std::optional<std::string>& login_shell) {
  if (requested && is_valid_utf8(*requested)) {
    auto trimmed = trim_unicode(*requested);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  // A session started from a desktop launcher may have no SHELL at all.
  auto shell = process::variable(env, "SHELL");
  if (shell && !shell->empty() && is_valid_utf8(*shell)) return *shell;
  // An account may name a shell that was never installed here, or has gone.
  if (login_shell && runnable_file(*login_shell)) return *login_shell;
  return "/bin/sh";
}

std::optional<std::string> locate_shell(const std::string& shell, const process::Environment& env) {
  if (shell.find_first_of("/\\") != std::string::npos) {
    if (!regular_file(shell)) return std::nullopt;
    // The shell starts in the home directory: a relative path must not move with it.
    return std::filesystem::absolute(shell).string();
  }
  if (shell.empty()) return std::nullopt;
  auto path = process::variable(env, "PATH");
  if (!path) return std::nullopt;
  return process::search_path(shell, *path, &regular_file);
}

std::vector<std::string> shell_arguments(const std::string& shell) {
  if (shell.find("zsh") != std::string::npos) return {"-i"};
  if (shell.find("bash") != std::string::npos) return {"--login", "-i"};
  if (shell.find("fish") != std::string::npos) return {"--interactive"};
  return {};
}

pty::Program shell_program(const std::string& shell, const std::string& path, process::Environment env,
                           const std::map<std::string, std::string>& extra) {
  pty::Program p;
  p.path = path;
  p.argv.push_back(shell);
  for (auto& a : shell_arguments(shell)) p.argv.push_back(std::move(a));
  env.insert_or_assign("TERM", "xterm-256color");
  env.insert_or_assign("TERM_PROGRAM", "Tessaryn");
  env.insert_or_assign("TERM_PROGRAM_VERSION", app_context().version);
  env.insert_or_assign("COLORTERM", "truecolor");
  for (const auto& [k, v] : extra) env.insert_or_assign(k, v);
  p.cwd = home_directory(env);
  for (const auto& [k, v] : env) p.env.push_back(k + "=" + v);
  return p;
}

}  // namespace tessaryn::terminal
