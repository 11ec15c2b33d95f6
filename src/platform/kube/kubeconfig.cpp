/*
 * Turns kubeconfig YAML into the Kubeconfig structs, merges several of them and writes the result
 * as JSON, with secrets masked on request. Reading goes top down: parse_kubeconfig loads the YAML
 * documents, document() dispatches on the root keys, and one small reader per record fills its
 * struct through the members, elements and optional_member helpers. The readers carry a Path and
 * throw on the first bad value; parse_kubeconfig catches that and returns it as a KubeconfigError.
 * read_kubeconfig_file adds the file checks and resolves relative paths, which has to happen
 * before configs from different directories are merged. The JSON half mirrors the readers key by
 * key, so a new field needs a line on both sides.
 */
#include "platform/kube/kubeconfig.hpp"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "platform/host/files.hpp"
#include "platform/kube/yaml_json.hpp"

namespace tessaryn::kube {

namespace fs = std::filesystem;

namespace {

// Thrown by Path::fail and caught in parse_kubeconfig, so it stays inside this file and callers
// see a KubeconfigError instead.
struct ParseError {
  std::string message;
};

// Where in the document a value sits, for error texts ("clusters[0].cluster.server").
class Path {
 public:
  // The root path is empty, so its children get no leading dot: root, child "clusters", index 0,
  // child "cluster" reads "clusters[0].cluster".
  Path child(std::string_view key) const { return Path(text_.empty() ? std::string(key) : text_ + "." + std::string(key)); }
  Path index(size_t i) const { return Path(fmt::format("{}[{}]", text_, i)); }
  // At the root there is no place to name, so the message stands without the ": " prefix.
  [[noreturn]] void fail(std::string_view what) const {
    throw ParseError{text_.empty() ? std::string(what) : fmt::format("{}: {}", text_, what)};
  }
  Path() = default;

 private:
  // Private, so that a path can only start at the root and grow through child and index.
  explicit Path(std::string t) : text_(std::move(t)) {}
  std::string text_;
};

// Undefined nodes share the default branch with null ones, so both are reported as "null".
std::string_view kind_name(const YAML::Node& n) {
  switch (n.Type()) {
    case YAML::NodeType::Sequence: return "sequence";
    case YAML::NodeType::Map: return "map";
    case YAML::NodeType::Scalar: return "scalar";
    default: return "null";
  }
}

// For example, "clusters: 5" fails with "clusters: invalid type: scalar, expected a sequence".
[[noreturn]] void wrong_type(const YAML::Node& n, const Path& at, std::string_view expected) {
  at.fail(fmt::format("invalid type: {}, expected {}", kind_name(n), expected));
}

// Takes the scalar as it is written, without looking at its type, so "token: 12345" gives the text
// "12345". Null is refused here; callers that allow it test for null first.
std::string text(const YAML::Node& n, const Path& at) {
  if (!n.IsScalar() || yaml_is_null(n)) wrong_type(n, at, "a string");
  return n.Scalar();
}

// Relies on yaml_scalar_value to decide which spellings are booleans. Anything else, scalar or
// not, falls through to the error, which quotes the text only for a scalar: "invalid type: scalar
// `5`, expected a boolean".
bool boolean(const YAML::Node& n, const Path& at) {
  if (n.IsScalar()) {
    auto v = yaml_scalar_value(n);
    if (v.is_bool()) return v.get_bool();
  }
  at.fail(fmt::format("invalid type: {} `{}`, expected a boolean", kind_name(n), n.IsScalar() ? n.Scalar() : ""));
}

// Calls f(key, value, path) for each member of a mapping; null is an empty mapping.
template <class F>
void members(const YAML::Node& n, const Path& at, std::string_view record, F&& f) {
  // The callback is not called at all for null, so the caller's struct keeps its defaults and any
  // required-name check after the call still fires.
  if (yaml_is_null(n)) return;
  if (!n.IsMap()) wrong_type(n, at, fmt::format("struct {}", record));
  for (const auto& kv : n) {
    // A sequence or map used as a key cannot match a member name, so it is skipped like an unknown
    // key.
    if (!kv.first.IsScalar()) continue;
    const std::string& key = kv.first.Scalar();
    // A key that turns up twice calls f twice: callbacks that assign keep the last value, those
    // that append keep both.
    f(key, kv.second, at.child(key));
  }
}

template <class F>
void elements(const YAML::Node& n, const Path& at, F&& f) {
  // Null counts as an empty list, so "clusters:" with nothing after it is accepted.
  if (yaml_is_null(n)) return;
  if (!n.IsSequence()) wrong_type(n, at, "a sequence");
  size_t i = 0;
  for (const auto& e : n) {
    f(e, at.index(i));
    ++i;
  }
}

// An optional member: null means absent.
template <class T, class F>
void optional_member(std::optional<T>& out, const YAML::Node& n, const Path& at, F&& read) {
  // Resetting, rather than leaving out alone, lets a later null undo an earlier value of the same
  // key. The reader is therefore never handed a null node.
  if (yaml_is_null(n)) out.reset();
  else out = read(n, at);
}

// An empty string is stored as a set value, unlike null, which leaves the field unset. The
// difference matters in keep_first and in the JSON output.
void opt_text(std::optional<std::string>& out, const YAML::Node& n, const Path& at) { optional_member(out, n, at, text); }
void opt_bool(std::optional<bool>& out, const YAML::Node& n, const Path& at) { optional_member(out, n, at, boolean); }

// A null list gives an empty vector, but a null element inside a list fails in text(), with its
// index in the path.
std::vector<std::string> texts(const YAML::Node& n, const Path& at) {
  std::vector<std::string> out;
  elements(n, at, [&](const YAML::Node& e, const Path& p) { out.push_back(text(e, p)); });
  return out;
}

// Converts a free-form value to JSON. fail() throws, so the dereference below is reached only with
// a value.
json::value any(const YAML::Node& n, const Path& at) {
  std::string reason;
  auto v = yaml_to_json(n, &reason);
  if (!v) at.fail(reason);
  return std::move(*v);
}

// Null gives an unset list while "[]" gives a set but empty one. When merging, the empty one
// counts as a value and keeps a later file's extensions out.
Extensions extensions(const YAML::Node& n, const Path& at) {
  if (yaml_is_null(n)) return std::nullopt;
  std::vector<NamedExtension> out;
  elements(n, at, [&](const YAML::Node& e, const Path& p) {
    NamedExtension ext;
    // Tracks that the key was seen, not that the text is non-empty: a name of "" passes, an entry
    // without the key is refused.
    bool named = false;
    members(e, p, "NamedExtension", [&](const std::string& k, const YAML::Node& v, const Path& vp) {
      if (k == "name") {
        ext.name = text(v, vp);
        named = true;
      } else if (k == "extension") {
        ext.extension = any(v, vp);
      }
    });
    if (!named) p.fail("missing field `name`");
    out.push_back(std::move(ext));
  });
  return out;
}

// Keys not listed here are ignored without an error, so a kubeconfig with unfamiliar members still
// loads.
Cluster cluster(const YAML::Node& n, const Path& at) {
  Cluster c;
  members(n, at, "Cluster", [&](const std::string& k, const YAML::Node& v, const Path& p) {
    if (k == "server") opt_text(c.server, v, p);
    else if (k == "certificate-authority") opt_text(c.certificate_authority, v, p);
    else if (k == "certificate-authority-data") opt_text(c.certificate_authority_data, v, p);
    else if (k == "insecure-skip-tls-verify") opt_bool(c.insecure_skip_tls_verify, v, p);
    else if (k == "tls-server-name") opt_text(c.tls_server_name, v, p);
    else if (k == "proxy-url") opt_text(c.proxy_url, v, p);
    else if (k == "disable-compression") opt_bool(c.disable_compression, v, p);
    else if (k == "extensions") c.extensions = extensions(v, p);
  });
  return c;
}

ExecConfig exec(const YAML::Node& n, const Path& at) {
  ExecConfig e;
  members(n, at, "ExecConfig", [&](const std::string& k, const YAML::Node& v, const Path& p) {
    if (k == "apiVersion") opt_text(e.api_version, v, p);
    else if (k == "command") opt_text(e.command, v, p);
    else if (k == "args") optional_member(e.args, v, p, texts);
    else if (k == "installHint") opt_text(e.install_hint, v, p);
    else if (k == "provideClusterInfo") opt_bool(e.provide_cluster_info, v, p);
    else if (k == "interactiveMode") opt_text(e.interactive_mode, v, p);
    else if (k == "env") {
      // Going through optional_member keeps a null "env" unset, while an empty list becomes a set,
      // empty vector.
      optional_member(e.env, v, p, [](const YAML::Node& list, const Path& lp) {
        std::vector<ExecEnvVar> vars;
        elements(list, lp, [&](const YAML::Node& item, const Path& ip) {
          // An entry is a map; one without both a name and a value sets nothing.
          ExecEnvVar var;
          bool named = false, valued = false;
          members(item, ip, "ExecEnvVar", [&](const std::string& ik, const YAML::Node& iv, const Path& vp) {
            if (ik == "name") {
              var.name = text(iv, vp);
              named = true;
            } else if (ik == "value") {
              // A null value counts as given and becomes the empty string, so the variable is
              // kept. A null name is an error from text().
              var.value = yaml_is_null(iv) ? std::string() : text(iv, vp);
              valued = true;
            }
          });
          // Incomplete entries are dropped quietly, unlike extensions or named entries, where a
          // missing name fails the whole parse.
          if (named && valued) vars.push_back(std::move(var));
        });
        return vars;
      });
    }
  });
  return e;
}

// The name is required once the "auth-provider" member is present and not null. The config pairs
// keep the order of the file.
AuthProviderConfig auth_provider(const YAML::Node& n, const Path& at) {
  AuthProviderConfig a;
  bool named = false;
  members(n, at, "AuthProviderConfig", [&](const std::string& k, const YAML::Node& v, const Path& p) {
    if (k == "name") {
      a.name = text(v, p);
      named = true;
    } else if (k == "config") {
      members(v, p, "a map", [&](const std::string& ck, const YAML::Node& cv, const Path& cp) {
        // Pairs are appended without looking for an earlier one of the same key. In the JSON
        // output the last of them wins, because there they become object members.
        a.config.emplace_back(ck, yaml_is_null(cv) ? std::string() : text(cv, cp));
      });
    }
  });
  if (!named) at.fail("missing field `name`");
  return a;
}

AuthInfo auth_info(const YAML::Node& n, const Path& at) {
  AuthInfo u;
  members(n, at, "AuthInfo", [&](const std::string& k, const YAML::Node& v, const Path& p) {
    if (k == "client-certificate") opt_text(u.client_certificate, v, p);
    else if (k == "client-certificate-data") opt_text(u.client_certificate_data, v, p);
    else if (k == "client-key") opt_text(u.client_key, v, p);
    else if (k == "client-key-data") opt_text(u.client_key_data, v, p);
    else if (k == "token") opt_text(u.token, v, p);
    else if (k == "tokenFile") opt_text(u.token_file, v, p);
    else if (k == "as") opt_text(u.impersonate, v, p);
    else if (k == "as-uid") opt_text(u.impersonate_uid, v, p);
    else if (k == "as-groups") optional_member(u.impersonate_groups, v, p, texts);
    else if (k == "as-user-extra") {
      // Each key maps to a list of texts. A null list keeps its key with no values, and a bare
      // scalar instead of a list is an error.
      optional_member(u.impersonate_user_extra, v, p, [](const YAML::Node& m, const Path& mp) {
        std::vector<std::pair<std::string, std::vector<std::string>>> extra;
        members(m, mp, "a map", [&](const std::string& ek, const YAML::Node& ev, const Path& ep) {
          extra.emplace_back(ek, texts(ev, ep));
        });
        return extra;
      });
    } else if (k == "username") opt_text(u.username, v, p);
    else if (k == "password") opt_text(u.password, v, p);
    else if (k == "auth-provider") optional_member(u.auth_provider, v, p, auth_provider);
    else if (k == "exec") optional_member(u.exec, v, p, exec);
    else if (k == "extensions") u.extensions = extensions(v, p);
  });
  return u;
}

Context context(const YAML::Node& n, const Path& at) {
  Context c;
  members(n, at, "Context", [&](const std::string& k, const YAML::Node& v, const Path& p) {
    // The cluster name is a plain string, so a missing and a null "cluster" both end up as the
    // empty string.
    if (k == "cluster") c.cluster = yaml_is_null(v) ? std::string() : text(v, p);
    else if (k == "user") opt_text(c.user, v, p);
    else if (k == "namespace") opt_text(c.namespace_, v, p);
    else if (k == "extensions") c.extensions = extensions(v, p);
  });
  return c;
}

// These overloads hide that the detail field has a different name in each entry type, which lets
// named_list serve clusters, users and contexts alike. detail_of does the same for writing.
void assign_detail(NamedCluster& e, std::optional<Cluster> d) { e.cluster = std::move(d); }
void assign_detail(NamedAuthInfo& e, std::optional<AuthInfo> d) { e.user = std::move(d); }
void assign_detail(NamedContext& e, std::optional<Context> d) { e.context = std::move(d); }

// A list of named entries: {name, <detail key>: {...}}.
template <class Named, class Detail, class F>
std::vector<Named> named_list(const YAML::Node& n, const Path& at, std::string_view detail_key, std::string_view record,
                              F&& read_detail) {
  // Entries are kept in file order, repeated names included; the find functions then return the
  // first of them.
  std::vector<Named> out;
  elements(n, at, [&](const YAML::Node& e, const Path& p) {
    Named entry;
    bool named = false;
    members(e, p, record, [&](const std::string& k, const YAML::Node& v, const Path& vp) {
      if (k == "name") {
        entry.name = text(v, vp);
        named = true;
      } else if (k == detail_key) {
        // A null detail is stored as unset, exactly like a missing one, so "- name: a" and the
        // same entry with an empty "cluster:" read alike.
        std::optional<Detail> detail;
        optional_member(detail, v, vp, read_detail);
        assign_detail(entry, std::move(detail));
      }
    });
    // Checked after all members are read, since the name may come after the detail.
    if (!named) p.fail("missing field `name`");
    out.push_back(std::move(entry));
  });
  return out;
}

// Reads one YAML document. A null document gives an empty Kubeconfig; a scalar such as "hello"
// fails with "invalid type: scalar, expected struct Kubeconfig".
Kubeconfig document(const YAML::Node& n) {
  Kubeconfig k;
  Path root;
  members(n, root, "Kubeconfig", [&](const std::string& key, const YAML::Node& v, const Path& p) {
    if (key == "apiVersion") opt_text(k.api_version, v, p);
    else if (key == "kind") opt_text(k.kind, v, p);
    else if (key == "preferences") {
      // Preferences are kept as raw JSON, so the map check must be made here; any() alone would
      // let a list or a scalar through.
      if (yaml_is_null(v)) k.preferences.reset();
      else if (!v.IsMap()) wrong_type(v, p, "struct Preferences");
      else k.preferences = any(v, p);
    } else if (key == "clusters") k.clusters = named_list<NamedCluster, Cluster>(v, p, "cluster", "NamedCluster", cluster);
    else if (key == "users") k.users = named_list<NamedAuthInfo, AuthInfo>(v, p, "user", "NamedAuthInfo", auth_info);
    else if (key == "contexts") k.contexts = named_list<NamedContext, Context>(v, p, "context", "NamedContext", context);
    else if (key == "current-context") opt_text(k.current_context, v, p);
    else if (key == "extensions") k.extensions = extensions(v, p);
  });
  return k;
}

// Moves into base the entries of next whose names are new, keeping their order. Inserting into
// seen also drops repeats within next: base [a, b] with next [b, c, c] becomes [a, b, c]. Repeats
// already in base stay.
template <class Named>
void append_new(std::vector<Named>& base, std::vector<Named>& next) {
  std::set<std::string> seen;
  for (const auto& e : base) seen.insert(e.name);
  for (auto& e : next)
    if (seen.insert(e.name).second) base.push_back(std::move(e));
}

// Set decides, not content: a current context of "" in base still wins over "dev" in next.
template <class T>
void keep_first(std::optional<T>& base, std::optional<T>& next) {
  if (!base) base = std::move(next);
}

// Joins without touching the file system: "certs/ca.pem" under "/home/u/.kube" becomes
// "/home/u/.kube/certs/ca.pem". An empty text is left alone, as joining it would turn it into the
// directory itself.
void absolute_from(std::optional<std::string>& file, const fs::path& dir) {
  if (!file || file->empty()) return;
  fs::path p(*file);
  if (p.is_relative()) *file = (dir / p).string();
}

// Members of the masked output.
json::value secret(const std::string& value, Secrets secrets) {
  // The mask has a fixed length and also replaces an empty value, so the output tells neither the
  // length nor whether there was any text.
  return secrets == Secrets::Masked ? json::value(kSecretMask) : json::value(value);
}

// Matches anywhere in the key and in any letter case, so "id-token" and "Client-Secret" are secret
// while "client-id" is not.
bool secret_provider_key(std::string_view key) {
  std::string lower(key);
  // tolower is undefined for negative values, which a plain char can hold for bytes above 0x7f,
  // hence the cast to unsigned char.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("token") != std::string::npos || lower.find("secret") != std::string::npos ||
         lower.find("password") != std::string::npos;
}

// In all the put helpers an unset field leaves no key in the output, rather than a null.
void put(json::object& o, std::string_view key, const std::optional<std::string>& v) {
  if (v) o[key] = *v;
}
void put(json::object& o, std::string_view key, const std::optional<bool>& v) {
  if (v) o[key] = *v;
}
// A set but empty list is written as "[]", which keeps it apart from an unset one.
void put_texts(json::object& o, std::string_view key, const std::optional<std::vector<std::string>>& v) {
  if (!v) return;
  json::array a;
  for (const auto& s : *v) a.push_back(json::value(s));
  o[key] = std::move(a);
}
void put(json::object& o, std::string_view key, const Extensions& v) {
  if (!v) return;
  json::array a;
  for (const auto& e : *v) {
    json::object x;
    x["name"] = e.name;
    x["extension"] = e.extension;
    a.push_back(std::move(x));
  }
  o[key] = std::move(a);
}

// Takes no Secrets argument: cluster fields are written the same way in both modes.
json::value cluster_json(const Cluster& c) {
  json::object o;
  put(o, "server", c.server);
  put(o, "certificate-authority", c.certificate_authority);
  put(o, "certificate-authority-data", c.certificate_authority_data);
  put(o, "insecure-skip-tls-verify", c.insecure_skip_tls_verify);
  put(o, "tls-server-name", c.tls_server_name);
  put(o, "proxy-url", c.proxy_url);
  put(o, "disable-compression", c.disable_compression);
  put(o, "extensions", c.extensions);
  return o;
}

// Plugin arguments that carry a credential: the one after such a flag, or
// what follows "=" in the joined form.
constexpr std::string_view kSecretFlags[] = {"--password", "--token", "--client-secret"};

// When masking, ["--token", "abc", "--password=xyz", "-v"] becomes ["--token", "********",
// "--password=********", "-v"]. The number and order of the arguments do not change.
json::array exec_args_json(const std::vector<std::string>& args, Secrets secrets) {
  json::array a;
  bool value_next = false;
  for (const auto& arg : args) {
    if (secrets == Secrets::Clear) {
      a.push_back(json::value(arg));
      continue;
    }
    // Reads and clears the flag in one step, so one separate flag masks exactly the one argument
    // after it.
    if (std::exchange(value_next, false)) {
      a.push_back(json::value(kSecretMask));
      continue;
    }
    std::string_view text = arg;
    json::value out(arg);
    for (auto flag : kSecretFlags) {
      // The flag itself stays readable. Requiring "=" right after the flag name in the joined form
      // keeps longer flags apart: "--token-file=x" starts with "--token" but goes on with "-", so
      // it is left as it is.
      if (text == flag) value_next = true;
      else if (text.starts_with(flag) && text.size() > flag.size() && text[flag.size()] == '=')
        out = json::string(std::string(flag) + "=" + std::string(kSecretMask));
    }
    a.push_back(std::move(out));
  }
  return a;
}

json::value exec_json(const ExecConfig& e, Secrets secrets) {
  json::object o;
  put(o, "apiVersion", e.api_version);
  put(o, "command", e.command);
  if (e.args) o["args"] = exec_args_json(*e.args, secrets);
  // Variable names stay readable in masked output; only their values go through secret().
  if (e.env) {
    json::array env;
    for (const auto& var : *e.env) {
      json::object x;
      x["name"] = var.name;
      x["value"] = secret(var.value, secrets);
      env.push_back(std::move(x));
    }
    o["env"] = std::move(env);
  }
  put(o, "installHint", e.install_hint);
  put(o, "provideClusterInfo", e.provide_cluster_info);
  put(o, "interactiveMode", e.interactive_mode);
  return o;
}

json::value context_json(const Context& c) {
  json::object o;
  // Written even when empty, since the struct cannot tell a missing cluster name from an empty
  // one.
  o["cluster"] = c.cluster;
  put(o, "user", c.user);
  put(o, "namespace", c.namespace_);
  put(o, "extensions", c.extensions);
  return o;
}

const std::optional<Cluster>& detail_of(const NamedCluster& e) { return e.cluster; }
const std::optional<AuthInfo>& detail_of(const NamedAuthInfo& e) { return e.user; }
const std::optional<Context>& detail_of(const NamedContext& e) { return e.context; }

// An entry without details is written with its name alone, so reading the output again gives an
// unset detail, not an empty record.
template <class Named, class F>
json::array named_json(const std::vector<Named>& list, std::string_view detail_key, F&& detail) {
  json::array a;
  for (const auto& e : list) {
    json::object x;
    x["name"] = e.name;
    if (const auto& d = detail_of(e)) x[detail_key] = detail(*d);
    a.push_back(std::move(x));
  }
  return a;
}

}  // namespace

KubeconfigResult parse_kubeconfig(std::string_view yaml) {
  try {
    // Loading and reading share one try block because both report bad input by throwing. An empty
    // stream gives no documents, so merged is returned with its defaults.
    auto docs = YAML::LoadAll(std::string(yaml));
    Kubeconfig merged;
    bool first = true;
    for (const auto& d : docs) {
      Kubeconfig k = document(d);
      // The first document is taken over whole instead of being merged into an empty one, so names
      // repeated inside it are kept; append_new would have dropped them.
      if (first) {
        merged = std::move(k);
        first = false;
      } else if (auto err = merge_kubeconfig(merged, std::move(k))) {
        // A merge conflict is returned as it is, without the "failed to parse" prefix, as the YAML
        // itself was readable.
        return *err;
      }
    }
    return merged;
  } catch (const YAML::Exception& e) {
    // yaml-cpp counts lines and columns from 0, so both are raised by one for the reader. Some
    // exceptions have no position, and then the suffix is left out.
    std::string where = e.mark.is_null() ? "" : fmt::format(" at line {} column {}", e.mark.line + 1, e.mark.column + 1);
    return KubeconfigError{fmt::format("failed to parse kubeconfig YAML: {}{}", e.msg, where)};
  } catch (const ParseError& e) {
    // These errors name the member path in place of a line and column, for example
    // "clusters[0].name: ...".
    return KubeconfigError{fmt::format("failed to parse kubeconfig YAML: {}", e.message)};
  }
}

KubeconfigResult read_kubeconfig_file(const fs::path& path) {
  auto file = host::read_regular_file(path, kKubeconfigFileLimit);
  if (!file.ok())
    return KubeconfigError{fmt::format("failed to read kubeconfig from {}: {}", quoted_path(path),
                                       host::read_failure_text(file.error, kKubeconfigFileLimit))};
  // Checked before parsing, so wrongly encoded files get an error that names the file and the
  // encoding.
  if (!is_valid_utf8(file.data))
    return KubeconfigError{
        fmt::format("failed to read kubeconfig from {}: stream did not contain valid UTF-8", quoted_path(path))};
  auto result = parse_kubeconfig(file.data);
  if (auto* k = std::get_if<Kubeconfig>(&result)) {
    // For a bare file name the parent is empty, and joining with it leaves relative paths as they
    // were, relative to the working directory.
    const fs::path dir = path.parent_path();
    // Must happen per file, before any merge: a merged config no longer tells which directory an
    // entry came from.
    for (auto& c : k->clusters)
      if (c.cluster) absolute_from(c.cluster->certificate_authority, dir);
    for (auto& u : k->users) {
      if (!u.user) continue;
      absolute_from(u.user->client_certificate, dir);
      absolute_from(u.user->client_key, dir);
      absolute_from(u.user->token_file, dir);
      // A bare command name is looked up on PATH; one with a '/' names a file.
      if (auto& exec = u.user->exec; exec && exec->command && exec->command->find('/') != std::string::npos)
        absolute_from(exec->command, dir);
    }
  }
  return result;
}

// Both conflict checks come before the first change, so a failed merge leaves base untouched. next
// is taken by value because its parts are moved out.
std::optional<KubeconfigError> merge_kubeconfig(Kubeconfig& base, Kubeconfig next) {
  // Only two set and different values conflict; when one side has none, keep_first below fills in
  // the other.
  if (base.kind && next.kind && *base.kind != *next.kind)
    return KubeconfigError{"kubeconfigs with mismatching kind cannot be merged"};
  if (base.api_version && next.api_version && *base.api_version != *next.api_version)
    return KubeconfigError{"kubeconfigs with mismatching api version cannot be merged"};
  keep_first(base.kind, next.kind);
  keep_first(base.api_version, next.api_version);
  keep_first(base.preferences, next.preferences);
  append_new(base.clusters, next.clusters);
  append_new(base.users, next.users);
  append_new(base.contexts, next.contexts);
  keep_first(base.current_context, next.current_context);
  keep_first(base.extensions, next.extensions);
  return std::nullopt;
}

// The pointer leads into config's own vector, so it is valid only while config lives and its
// contexts are not changed, for example by a merge. The same holds for find_cluster and find_user.
// The comparison is case-sensitive.
const NamedContext* find_context(const Kubeconfig& config, std::string_view name) {
  for (const auto& c : config.contexts)
    if (c.name == name) return &c;
  return nullptr;
}

const NamedCluster* find_cluster(const Kubeconfig& config, std::string_view name) {
  for (const auto& c : config.clusters)
    if (c.name == name) return &c;
  return nullptr;
}

// The entry found may have no user details, so callers must test its user member before using it.
const NamedAuthInfo* find_user(const Kubeconfig& config, std::string_view name) {
  for (const auto& u : config.users)
    if (u.name == name) return &u;
  return nullptr;
}

// Fields written with put() appear in clear in both modes, among them the certificate and the file
// paths. A new secret field must go through secret() instead.
json::value auth_info_to_json(const AuthInfo& u, Secrets secrets) {
  json::object o;
  put(o, "client-certificate", u.client_certificate);
  put(o, "client-certificate-data", u.client_certificate_data);
  put(o, "client-key", u.client_key);
  if (u.client_key_data) o["client-key-data"] = secret(*u.client_key_data, secrets);
  if (u.token) o["token"] = secret(*u.token, secrets);
  put(o, "tokenFile", u.token_file);
  put(o, "as", u.impersonate);
  put(o, "as-uid", u.impersonate_uid);
  put_texts(o, "as-groups", u.impersonate_groups);
  if (u.impersonate_user_extra) {
    json::object extra;
    // As an object, the output holds each key once; if a key is repeated, its last list replaces
    // the earlier ones.
    for (const auto& [k, values] : *u.impersonate_user_extra) {
      json::array a;
      for (const auto& v : values) a.push_back(json::value(v));
      extra[k] = std::move(a);
    }
    o["as-user-extra"] = std::move(extra);
  }
  put(o, "username", u.username);
  if (u.password) o["password"] = secret(*u.password, secrets);
  if (u.auth_provider) {
    json::object config;
    // Provider settings have free-form keys, so the key's wording decides which values are masked.
    for (const auto& [k, v] : u.auth_provider->config)
      config[k] = secret_provider_key(k) ? secret(v, secrets) : json::value(v);
    json::object provider;
    provider["name"] = u.auth_provider->name;
    provider["config"] = std::move(config);
    o["auth-provider"] = std::move(provider);
  }
  if (u.exec) o["exec"] = exec_json(*u.exec, secrets);
  put(o, "extensions", u.extensions);
  return o;
}

json::value kubeconfig_to_json(const Kubeconfig& k, Secrets secrets) {
  json::object o;
  put(o, "apiVersion", k.api_version);
  put(o, "kind", k.kind);
  // Copied as read, whatever the mode: the Secrets argument affects only the user entries.
  if (k.preferences) o["preferences"] = *k.preferences;
  // The three lists are assigned without a test, so an empty config still yields "[]" for each of
  // them.
  o["clusters"] = named_json(k.clusters, "cluster", cluster_json);
  o["users"] = named_json(k.users, "user", [&](const AuthInfo& u) { return auth_info_to_json(u, secrets); });
  o["contexts"] = named_json(k.contexts, "context", context_json);
  put(o, "current-context", k.current_context);
  put(o, "extensions", k.extensions);
  return o;
}

// Path bytes need not be UTF-8, so they are converted first; error texts built from the result
// stay valid text.
std::string quoted_path(const fs::path& path) { return debug_quoted(utf8_lossy(path.native())); }

std::string debug_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  // The separator comes before every element but the first, so an empty list gives "[]".
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + debug_quoted(texts[i]);
  return out + "]";
}

std::string debug_list(const std::vector<fs::path>& paths) {
  std::vector<std::string> texts;
  for (const auto& p : paths) texts.push_back(utf8_lossy(p.native()));
  return debug_list(texts);
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Without the cast, a signed char would make bytes above 0x7f negative and thus less than
        // 0x20, and they would be escaped as control characters.
        if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        else out += c;
    }
  }
  return out + "\"";
}

}  // namespace tessaryn::kube
