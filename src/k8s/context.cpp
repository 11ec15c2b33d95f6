/*
 * Finds contexts in the loaded locations, works out the KUBECONFIG value a child process needs for
 * one of them, and builds the context list for the UI. Both uses share the locked ConfigLocations
 * list: list_contexts fills it when it is empty, while resolve_context only searches what is
 * there. For a child process the files are read again, because a loaded document does not record
 * which file it came from. For the UI, duplicate locations are hidden first, then each named
 * context becomes a ContextEntry with its cluster, user and extension looked up in the same
 * document.
 */
#include "k8s/context.hpp"

#include <openssl/evp.h>

#include <set>

#include "base/failure.hpp"
#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "platform/host/dirs.hpp"
#include "platform/host/files.hpp"
#include "state/app_state.hpp"

namespace tessaryn {

namespace fs = std::filesystem;

namespace {

// Resolution belongs with the locations and logs under their target.
constexpr std::string_view kLocationTarget = "tessaryn::k8s::config_location";
// Bounds the memory an icon can take, and keeps its size well within the int that base64 passes to
// OpenSSL.
constexpr std::size_t kIconLimit = 1024 * 1024;

// The value of KUBECONFIG for these files; empty when a path holds the separator.
std::string join_paths(const std::vector<fs::path>& files) {
  // KUBECONFIG has no way to escape its separator: "/a:b/config" would be read as "/a" and
  // "b/config". One such path therefore empties the whole value.
  std::string out;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string text = path_text(files[i]);
    if (text.find(':') != std::string::npos) return {};
    if (i) out += ':';
    out += text;
  }
  return out;
}

// A path as a list of components: repeated separators, "." in the middle and a
// trailing separator do not count.
std::vector<std::string> components(const fs::path& p) {
  // "/k/./sub/" and "/k//sub" both give "/", "k", "sub". A leading "." is kept, and ".." and links
  // are not resolved, so this compares spelling and not the files themselves.
  std::vector<std::string> out;
  for (const auto& part : p) {
    const auto& s = part.native();
    if (s.empty() || (s == "." && !out.empty())) continue;
    out.push_back(s);
  }
  return out;
}

// Compares whole components, so "/k/ab" is not inside "/k/a". A path counts as inside itself. The
// size test must come first, since std::equal reads dir.size() elements from path.
bool inside(const std::vector<std::string>& path, const std::vector<std::string>& dir) {
  return dir.size() <= path.size() && std::equal(dir.begin(), dir.end(), path.begin());
}

// Every 3 bytes, or a remainder of them, become 4 characters: 4 bytes give 4 * ((4 + 2) / 3) = 8.
// EVP_EncodeBlock also writes a terminating NUL after these, which lands on the string's own
// terminator.
std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Without a dot the whole text is taken as the extension. The match is case-sensitive, and
// whatever is not listed is labelled as PNG.
std::string_view media_type(std::string_view icon) {
  auto dot = icon.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? icon : icon.substr(dot + 1);
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "svg") return "image/svg+xml";
  return "image/png";
}

std::string icon_error(const fs::path& path, int err) {
  return fmt::format("'{}': {}", path_text(path), host::read_failure_text(err, kIconLimit));
}

// Reads the user's settings leniently: a missing or ill-typed part keeps its default instead of
// failing the context. The first extension named "tessaryn" counts, even if a later one is better
// formed.
ContextExtension extension_of(const kube::Context& context, const IconBase& base) {
  ContextExtension ext;
  if (!context.extensions) return ext;
  const kube::NamedExtension* found = nullptr;
  for (const auto& e : *context.extensions)
    if (e.name == "tessaryn") {
      found = &e;
      break;
    }
  if (!found || !found->extension.is_object()) return ext;
  const auto& o = found->extension.get_object();
  // Only a signed integer is accepted; an order written as 1.5 or "1" is ignored.
  if (const auto* order = o.if_contains("order"); order && order->is_int64()) ext.order = order->get_int64();
  if (const auto* tags = o.if_contains("tags"); tags && tags->is_array())
    for (const auto& t : tags->get_array())
      if (t.is_string() && !t.get_string().empty()) ext.tags.emplace_back(t.get_string());
  if (const auto* icon = o.if_contains("icon-url"))
    ext.icon_url = icon_url(icon->is_string() ? std::string(icon->get_string()) : std::string(), base);
  return ext;
}

}  // namespace

// Searches in list order and returns the first match. The result holds copies of the file list and
// the document, so it stays usable after the lock is released. The files are those of the whole
// location, not just the one that defines the context.
std::optional<ResolvedContext> resolve_context(ConfigLocations& locations, std::string_view name) {
  auto locked = locations.lock("cannot lock config_locations");
  logging::debug(kLocationTarget, "Resolving kubeconfig for context '{}' across {} location(s)", name, locked->size());
  for (const auto& loc : *locked) {
    const auto* docs = loc.documents();
    if (!docs) {
      logging::debug(kLocationTarget, "Skipping kubeconfig location due to parse error while resolving '{}': {}", name,
                     std::get<std::string>(loc.configs));
      continue;
    }
    for (const auto& doc : *docs) {
      if (!kube::find_context(doc, name)) continue;
      logging::info(kLocationTarget, "Resolved context '{}' from location with {} file(s): {}", name, loc.files.size(),
                    kube::debug_list(loc.files));
      return ResolvedContext{loc.files, doc};
    }
  }
  // Reached only when nothing matched; the names are gathered for the warning alone.
  std::vector<std::string> available;
  for (const auto& loc : *locked)
    if (const auto* docs = loc.documents())
      for (const auto& doc : *docs)
        for (const auto& c : doc.contexts) available.push_back(c.name);
  logging::warn(kLocationTarget, "Context '{}' was not found in loaded kubeconfig locations. Available contexts: {}",
                name, kube::debug_list(available));
  return std::nullopt;
}

// Keeps each document paired with its file, in the given order. Files that cannot be read are left
// out without a message.
std::vector<std::pair<fs::path, kube::Kubeconfig>> read_location_documents(const std::vector<fs::path>& files) {
  std::vector<std::pair<fs::path, kube::Kubeconfig>> out;
  for (const auto& f : files) {
    auto read = kube::read_kubeconfig_file(f);
    if (auto* doc = std::get_if<kube::Kubeconfig>(&read)) out.emplace_back(f, std::move(*doc));
  }
  return out;
}

std::optional<std::string> kubeconfig_env_for_context(ConfigLocations& locations, std::string_view name) {
  auto resolved = resolve_context(locations, name);
  if (!resolved) {
    logging::warn(kLocationTarget, "Cannot build KUBECONFIG env var: context '{}' was not resolved", name);
    return std::nullopt;
  }
  const auto* entry = kube::find_context(resolved->document, name);
  if (!entry) {
    logging::warn(kLocationTarget, "Context '{}' disappeared before deriving KUBECONFIG env var", name);
    return std::nullopt;
  }
  if (!entry->context) {
    logging::warn(kLocationTarget, "Context '{}' has no context details while deriving KUBECONFIG env var", name);
    return std::nullopt;
  }
  const std::string cluster = entry->context->cluster;
  const std::string user = entry->context->user.value_or("");

  // The resolved document may be a merge of several files, so only reading them again shows which
  // file holds what.
  auto read = read_location_documents(resolved->files);
  auto defining = std::find_if(read.begin(), read.end(),
                               [&](const auto& pair) { return kube::find_context(pair.second, name) != nullptr; });
  // The files may have changed since they were loaded. If none of them defines the context now,
  // the whole list of the location is handed over instead.
  if (defining == read.end()) {
    std::string value = join_paths(resolved->files);
    logging::debug(kLocationTarget, "Derived KUBECONFIG env var for context '{}' using {} candidate file(s): '{}'",
                   name, resolved->files.size(), value);
    return value;
  }
  // The defining file goes first even when it stands later in the location: with b.yaml listed
  // before a.yaml, the value is still "a.yaml:b.yaml".
  std::vector<fs::path> chosen{defining->first};
  bool have_cluster = kube::find_cluster(defining->second, cluster) != nullptr;
  // A context without a user has nothing to look for, so that part counts as found.
  bool have_user = user.empty() || kube::find_user(defining->second, user) != nullptr;
  // Stops as soon as both parts are found. If a part is in none of the files, the loop runs to the
  // end and the value is built without it.
  for (auto it = read.begin(); it != read.end() && !(have_cluster && have_user); ++it) {
    if (it == defining) continue;
    bool supplies_cluster = !have_cluster && kube::find_cluster(it->second, cluster);
    bool supplies_user = !have_user && kube::find_user(it->second, user);
    if (!supplies_cluster && !supplies_user) continue;
    chosen.push_back(it->first);
    have_cluster = have_cluster || supplies_cluster;
    have_user = have_user || supplies_user;
  }
  std::string value = join_paths(chosen);
  logging::debug(kLocationTarget, "Derived KUBECONFIG env var for context '{}' using {} file(s): '{}'", name,
                 chosen.size(), value);
  return value;
}

// namespace and exec_command become null when absent, while a missing user, cluster or server is
// sent as an empty string.
json::value context_entry_json(const ContextEntry& e) {
  json::object o;
  o["name"] = e.name;
  o["user"] = e.user;
  o["namespace"] = e.namespace_ ? json::value(*e.namespace_) : json::value(nullptr);
  o["exec_command"] = e.exec_command ? json::value(*e.exec_command) : json::value(nullptr);
  o["cluster"] = e.cluster;
  o["api_url"] = e.api_url;
  json::object ext;
  ext["icon_url"] = e.extension.icon_url;
  ext["order"] = e.extension.order;
  json::array tags;
  for (const auto& t : e.extension.tags) tags.push_back(json::value(t));
  ext["tags"] = std::move(tags);
  o["extension"] = std::move(ext);
  return o;
}

// Hides locations that would show the same contexts twice. With the file /k/a.yaml and the
// directory /k/, only the directory stays; of two equal paths, the first stays. Environment
// sources are kept without comparison. The pointers lead into the given vector, so it must outlive
// the result and stay unchanged.
std::vector<const ConfigLocation*> visible_locations(const std::vector<ConfigLocation>& locations) {
  // The directories are collected in a pass of their own so that a file listed ahead of its
  // directory is hidden as well.
  std::vector<std::vector<std::string>> dirs;
  for (const auto& l : locations)
    if (l.source.kind == LocationSource::Kind::Dir) dirs.push_back(components(l.source.path));
  std::set<std::vector<std::string>> seen;
  std::vector<const ConfigLocation*> out;
  for (const auto& l : locations) {
    if (l.source.kind == LocationSource::Kind::EnvironmentVariable) {
      out.push_back(&l);
      continue;
    }
    auto key = components(l.source.path);
    if (l.source.kind == LocationSource::Kind::File &&
        std::any_of(dirs.begin(), dirs.end(), [&](const auto& d) { return inside(key, d); }))
      continue;
    if (seen.insert(std::move(key)).second) out.push_back(&l);
  }
  return out;
}

// Turns a local image path into a data URL and leaves web addresses as they are. With home
// /home/u, "~/i.svg" is read from /home/u/i.svg and becomes "data:image/svg+xml;base64,...". When
// the file cannot be read, the original text is returned and the context is still listed.
std::string icon_url(const std::string& value, const IconBase& base) {
  if (value.starts_with("http://") || value.starts_with("https://")) return value;
  std::string expanded;
  const std::string home = base.home ? base.home->string() : std::string();
  for (char c : value) {
    if (c == '~') expanded += home;
    else expanded += c;
  }
  fs::path path = expanded;
  // The test is on the expanded text, so a path that began with '~' already counts as absolute
  // here. A relative path is taken from the kubeconfig's directory when that is known.
  if (!expanded.starts_with('/') && base.dir) path = *base.dir / expanded;
  auto file = host::read_regular_file(path, kIconLimit);
  if (!file.ok()) {
    logging::warn(log_target::kContext, "could not convert image to data url: {}", icon_error(path, file.error));
    return value;
  }
  return fmt::format("data:{};base64,{}", media_type(value), base64(file.data));
}

// Cluster and user are looked up only in the given document. When they live in another file and
// merging is off, api_url and exec_command stay unset. A context without details yields just its
// name.
ContextEntry context_entry(const kube::NamedContext& named, const kube::Kubeconfig& document, const IconBase& base) {
  ContextEntry e;
  e.name = named.name;
  if (!named.context) return e;
  const auto& c = *named.context;
  e.cluster = c.cluster;
  if (const auto* cluster = kube::find_cluster(document, c.cluster); cluster && cluster->cluster)
    e.api_url = cluster->cluster->server.value_or("");
  e.user = c.user.value_or("");
  // The lookup runs even without a user, but its result counts only when c.user is set, so a user
  // entry with an empty name is not matched by accident.
  if (const auto* user = kube::find_user(document, e.user); c.user && user && user->user && user->user->exec)
    e.exec_command = user->user->exec->command;
  e.namespace_ = c.namespace_;
  e.extension = extension_of(c, base);
  return e;
}

std::vector<ContextEntry> document_contexts(const kube::Kubeconfig& document, const IconBase& base) {
  std::vector<ContextEntry> out;
  for (const auto& c : document.contexts) out.push_back(context_entry(c, document, base));
  return out;
}

std::vector<ContextEntry> location_contexts(const std::vector<const ConfigLocation*>& visible,
                                            const std::optional<fs::path>& home) {
  std::vector<ContextEntry> out;
  for (const auto* loc : visible) {
    const auto* docs = loc->documents();
    if (!docs) continue;
    // Relative icon paths start from the directory of the location's first file, for every
    // document in it, since a document does not tell which file it came from.
    IconBase base{loc->files.empty() ? std::nullopt : std::optional<fs::path>(loc->files.front().parent_path()), home};
    for (const auto& doc : *docs) {
      auto entries = document_contexts(doc, base);
      std::move(entries.begin(), entries.end(), std::back_inserter(out));
    }
  }
  return out;
}

// Loading happens under the lock, so a second caller waits and then finds the list filled. A load
// that yields nothing leaves the list empty, and the next call tries again. The pointers from
// visible_locations are used up before the lock is released; the entries returned hold their own
// values.
std::vector<ContextEntry> list_contexts(ConfigLocations& locations,
                                        const std::function<std::vector<ConfigLocation>()>& load,
                                        const std::optional<fs::path>& home) {
  auto locked = locations.lock("could not lock config_locations");
  if (locked->empty()) *locked = load();
  return location_contexts(visible_locations(*locked), home);
}

boost::asio::awaitable<void> cmd_list_contexts(Invoke inv) {
  auto& app = *inv.app;
  if (!app.state) {
    inv.resolver.reject_text("state not managed");
    co_return;
  }
  // The lambda captures app by reference, which is fine because list_contexts calls it before
  // returning. By the time the JSON is built, the lock has been released.
  auto entries = list_contexts(
      app.state->config_locations, [&] { return load_config_locations(app); }, host::known_home_dir());
  json::array out;
  for (const auto& e : entries) out.push_back(context_entry_json(e));
  inv.resolver.resolve(std::move(out));
}

}  // namespace tessaryn
