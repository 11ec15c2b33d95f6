/*
 * Turns an argument list into a command name, a flag map and positionals, or into an error line.
 * Constant tables say which flags exist and whether they take a value. The parser walks the list
 * twice: the first pass finds the subcommand knowing only the global flags, and the second reads
 * flags and positionals with that command's own table added. The second pass needs the first,
 * because the same letter can mean different flags under different commands. The argument count is
 * checked last, against the command's bounds.
 */
#include "fakes/helm/grammar.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tessaryn::fakes::helm {

namespace {
// Only Value makes the parser take the next argument. An OptionalValue flag gets a value through
// "=" alone, so in "--dry-run server" the word "server" stays a positional.
enum class Takes { Nothing, Value, OptionalValue };

struct Flag {
  std::string name;
  // 0 means the flag has no short form; find() also uses 0 to ask for a lookup by name.
  char shorthand = 0;
  Takes takes = Takes::Nothing;
};

// Accepted on either side of the subcommand. The first pass consults this table alone, so a wrong
// Takes here can make a flag's value look like the subcommand.
const std::vector<Flag> kGlobal = {
    {"burst-limit", 0, Takes::Value},   {"debug"},
    {"kube-apiserver", 0, Takes::Value}, {"kube-as-group", 0, Takes::Value},
    {"kube-as-user", 0, Takes::Value},  {"kube-ca-file", 0, Takes::Value},
    {"kube-context", 0, Takes::Value},  {"kube-insecure-skip-tls-verify"},
    {"kube-tls-server-name", 0, Takes::Value}, {"kube-token", 0, Takes::Value},
    {"kubeconfig", 0, Takes::Value},    {"namespace", 'n', Takes::Value},
    {"qps", 0, Takes::Value},           {"registry-config", 0, Takes::Value},
    {"repository-cache", 0, Takes::Value}, {"repository-config", 0, Takes::Value},
    {"content-cache", 0, Takes::Value}, {"help", 'h'},
};

const std::vector<Flag> kUpgrade = {
    {"atomic"}, {"ca-file", 0, Takes::Value}, {"cert-file", 0, Takes::Value}, {"cleanup-on-fail"},
    {"create-namespace"}, {"dependency-update"}, {"description", 0, Takes::Value}, {"devel"},
    {"disable-openapi-validation"}, {"dry-run", 0, Takes::OptionalValue}, {"enable-dns"}, {"force"},
    {"hide-notes"}, {"history-max", 0, Takes::Value}, {"insecure-skip-tls-verify"}, {"install", 'i'},
    {"key-file", 0, Takes::Value}, {"keyring", 0, Takes::Value}, {"labels", 'l', Takes::Value},
    {"no-hooks"}, {"output", 'o', Takes::Value}, {"pass-credentials"}, {"password", 0, Takes::Value},
    {"plain-http"}, {"post-renderer", 0, Takes::Value}, {"post-renderer-args", 0, Takes::Value},
    {"render-subchart-notes"}, {"repo", 0, Takes::Value}, {"reset-then-reuse-values"}, {"reset-values"},
    {"reuse-values"}, {"set", 0, Takes::Value}, {"set-file", 0, Takes::Value}, {"set-json", 0, Takes::Value},
    {"set-literal", 0, Takes::Value}, {"set-string", 0, Takes::Value}, {"skip-crds"},
    {"skip-schema-validation"}, {"take-ownership"}, {"timeout", 0, Takes::Value},
    {"username", 0, Takes::Value}, {"values", 'f', Takes::Value}, {"verify"}, {"version", 0, Takes::Value},
    {"wait"}, {"wait-for-jobs"},
};
// What helm 4's upgrade adds: server-side apply and its conflict override.
const std::vector<Flag> kUpgrade4 = {{"force-conflicts"}, {"server-side", 0, Takes::OptionalValue}};

const std::vector<Flag> kRollback = {
    {"cleanup-on-fail"}, {"dry-run"}, {"force"}, {"history-max", 0, Takes::Value}, {"no-hooks"},
    {"recreate-pods"}, {"timeout", 0, Takes::Value}, {"wait"}, {"wait-for-jobs"},
};
const std::vector<Flag> kUninstall = {
    {"cascade", 0, Takes::Value}, {"description", 0, Takes::Value}, {"dry-run"}, {"ignore-not-found"},
    {"keep-history"}, {"no-hooks"}, {"timeout", 0, Takes::Value}, {"wait"},
};
// "-l" is "versions" here but "labels" under upgrade, so these tables can't be merged into one.
const std::vector<Flag> kSearchRepo = {
    {"devel"}, {"fail-on-no-result"}, {"max-col-width", 0, Takes::Value}, {"output", 'o', Takes::Value},
    {"regexp", 'r'}, {"version", 0, Takes::Value}, {"versions", 'l'},
};
const std::vector<Flag> kVersion = {{"client", 'c'}, {"short"}, {"template", 0, Takes::Value}};

// Both argument bounds are inclusive and leave out the command words themselves.
struct Command {
  std::string name;
  const std::vector<Flag>* flags;
  std::size_t min_args, max_args;
};

// A non-zero shorthand makes the name irrelevant. Sets are searched in order and the first match
// wins; the result points into the constant tables, so it outlives the call.
const Flag* find(const std::vector<const std::vector<Flag>*>& sets, std::string_view name, char shorthand) {
  for (const auto* set : sets)
    for (const auto& f : *set)
      if (shorthand ? f.shorthand == shorthand : f.name == name) return &f;
  return nullptr;
}

// Expects a count already known to be out of range. For rollback (1 to 2), 0 gives "requires at
// least 1 argument" and 3 gives "accepts at most 2 arguments".
std::string arity_error(const Command& c, std::size_t got) {
  if (c.max_args == 0) return fmt::format("Error: \"helm {}\" accepts no arguments", c.name);
  if (c.min_args == c.max_args)
    return fmt::format("Error: \"helm {}\" requires {} argument{}", c.name, c.min_args, c.min_args == 1 ? "" : "s");
  if (got < c.min_args)
    return fmt::format("Error: \"helm {}\" requires at least {} argument{}", c.name, c.min_args,
                       c.min_args == 1 ? "" : "s");
  return fmt::format("Error: \"helm {}\" accepts at most {} argument{}", c.name, c.max_args,
                     c.max_args == 1 ? "" : "s");
}
}  // namespace

// On failure the result is nullopt and error holds one line without a newline; on success error is
// left untouched.
std::optional<ParsedArgs> parse_helm_args(const std::vector<std::string>& argv, int major, std::string& error) {
  // Subcommand words come first among the positionals, as cobra finds them.
  std::vector<std::string> words;
  std::vector<std::string> rest;
  bool flags_ended = false;
  const std::vector<Command> commands = {
      {"upgrade", &kUpgrade, 2, 2},         {"rollback", &kRollback, 1, 2},
      {"uninstall", &kUninstall, 1, 1000},  {"search repo", &kSearchRepo, 0, 1},
      {"version", &kVersion, 0, 0},
  };
  // Find the subcommand: the first positional (and "repo" after "search").
  const Command* cmd = nullptr;
  std::size_t i = 0;
  // Indexes in argv of the command words, so that the second pass doesn't count them as
  // positionals.
  std::vector<std::size_t> skip;
  for (std::size_t j = 0; j < argv.size() && !cmd; ++j) {
    const std::string& a = argv[j];
    if (a.starts_with("-")) {
      // A global flag with a separate value hides that value from the search.
      bool is_long = a.starts_with("--");
      // For "--namespace=dev" the "=" is at 11, so 9 characters from index 2 give "namespace".
      std::string name = is_long ? a.substr(2, a.find('=') == std::string::npos ? std::string::npos : a.find('=') - 2)
                                 : std::string();
      // Only a two-character short flag can have its value in the next argument; "-ndev" already
      // carries it.
      const Flag* f = is_long ? find({&kGlobal}, name, 0) : (a.size() == 2 ? find({&kGlobal}, "", a[1]) : nullptr);
      // In "-n dev upgrade" this steps over "dev", which would otherwise be refused as an unknown
      // command.
      if (f && f->takes == Takes::Value && a.find('=') == std::string::npos) ++j;
      continue;
    }
    std::string word = a;
    // "search" counts only with "repo" right after it; alone it matches no command and is refused.
    if (word == "search") {
      std::size_t k = j + 1;
      if (k < argv.size() && argv[k] == "repo") {
        word = "search repo";
        skip.push_back(k);
      }
    }
    for (const auto& c : commands)
      if (c.name == word) cmd = &c;
    if (!cmd) {
      error = fmt::format("Error: unknown command \"{}\" for \"helm\"", a);
      return std::nullopt;
    }
    skip.push_back(j);
  }
  if (!cmd) {
    error = "Error: no subcommand";
    return std::nullopt;
  }
  std::vector<const std::vector<Flag>*> sets{&kGlobal, cmd->flags};
  if (cmd->name == "upgrade" && major >= 4) sets.push_back(&kUpgrade4);

  ParsedArgs out;
  out.command = cmd->name;
  // Starts again from the front so that global flags ahead of the subcommand are recorded too.
  for (i = 0; i < argv.size(); ++i) {
    if (std::find(skip.begin(), skip.end(), i) != skip.end()) continue;
    const std::string& a = argv[i];
    if (flags_ended || a == "-" || !a.starts_with("-")) {
      out.positionals.push_back(a);
      continue;
    }
    if (a == "--") {
      flags_ended = true;
      continue;
    }
    const Flag* f = nullptr;
    std::optional<std::string> inline_value;
    std::string shown;
    if (a.starts_with("--")) {
      // Splits at the first "=", so "--set=a=b" gives the name "set" and the value "a=b".
      auto eq = a.find('=');
      std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      if (eq != std::string::npos) inline_value = a.substr(eq + 1);
      f = find(sets, name, 0);
      if (!f) {
        error = fmt::format("Error: unknown flag: --{}", name);
        return std::nullopt;
      }
      shown = "--" + name;
    } else {
      char c = a[1];
      f = find(sets, "", c);
      if (!f) {
        error = fmt::format("Error: unknown shorthand flag: '{}' in {}", c, a);
        return std::nullopt;
      }
      // "-nprod" and "-n=prod" both give "prod".
      if (a.size() > 2) inline_value = a[2] == '=' ? a.substr(3) : a.substr(2);
      shown = fmt::format("'{}' in -{}", c, c);
    }
    std::string value = "true";
    if (inline_value) {
      value = *inline_value;
    } else if (f->takes == Takes::Value) {
      if (i + 1 >= argv.size()) {
        error = fmt::format("Error: flag needs an argument: {}", shown);
        return std::nullopt;
      }
      // Taken whatever it looks like: "--timeout --wait" stores "--wait" as the timeout.
      value = argv[++i];
    }
    // Keyed by long name, so "-n" and "--namespace" share an entry, and a repeated flag keeps its
    // last value.
    out.flags[f->name] = value;
  }
  if (out.positionals.size() < cmd->min_args || out.positionals.size() > cmd->max_args) {
    error = arity_error(*cmd, out.positionals.size());
    return std::nullopt;
  }
  return out;
}

}  // namespace tessaryn::fakes::helm
