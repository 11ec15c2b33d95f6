/*
 * Keeps the paths each window may write and carries out the write commands. run takes a grant back
 * out under the window's label before open, write_file or write_text_file touches the file. open
 * turns the grant into a numbered handle, and later write commands need that number and the same
 * label instead of a path. The mutex guards grants and handles, while file output runs outside it.
 */
#include "facilities/file_access.hpp"

#include <fmt/format.h>

#include "facilities/args.hpp"

#include <fstream>
#include <stdexcept>

namespace tessaryn::facilities {

namespace fs = std::filesystem;

std::optional<fs::path> canonical_target(const fs::path& path) {
  if (!path.is_absolute() || path.filename().empty() || path.filename() == "." || path.filename() == "..")
    return std::nullopt;
  std::error_code ec;
  // The parent directory must exist for this to succeed. The file itself need not, because a save
  // dialog can name a new one.
  fs::path dir = fs::canonical(path.parent_path(), ec);
  if (ec) return std::nullopt;
  fs::path full = dir / path.filename();
  // A link at the name itself is followed to where it points.
  if (fs::is_symlink(full, ec)) {
    fs::path resolved = fs::canonical(full, ec);
    // A link that points nowhere ends here, so it can be neither granted nor taken.
    if (ec) return std::nullopt;
    return resolved;
  }
  return full;
}

void FileAccess::grant(std::string_view label, const fs::path& path) {
  auto target = canonical_target(path);
  if (!target) return;
  std::lock_guard lk(m_);
  grants_.emplace(std::string(label), *target);
}

bool FileAccess::take(std::string_view label, const fs::path& path) {
  auto target = canonical_target(path);
  if (!target) return false;
  std::lock_guard lk(m_);
  // Erasing is both the check and the use, so of two calls racing for one grant only one gets
  // true.
  return grants_.erase({std::string(label), *target}) > 0;
}

namespace {

// Text, or a list of byte values.
std::string data_of(const json::object& args) {
  const json::value* v = args.if_contains("data");
  if (v && v->is_string()) return std::string(v->get_string());
  if (v && v->is_array()) {
    std::string out;
    for (const auto& b : v->get_array()) {
      if (!b.is_number()) throw std::runtime_error("data holds a value that is not a byte");
      auto n = b.to_number<std::int64_t>();
      if (n < 0 || n > 255) throw std::runtime_error("data holds a value that is not a byte");
      out.push_back(static_cast<char>(n));
    }
    return out;
  }
  throw std::runtime_error("missing argument data");
}

void write_out(const fs::path& path, const std::string& data, bool append) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out << data;
  // Output is buffered, so an error such as a full disk may show only after the flush; the test
  // below must follow it.
  out.flush();
  if (!out) throw std::runtime_error(fmt::format("failed to write {}", path.string()));
}
}  // namespace

json::value FileAccess::run(std::string_view label, std::string_view command, const json::object& args) {
  if (command == "write") {
    const json::value* rid = args.if_contains("rid");
    Handle h;
    {
      std::lock_guard lk(m_);
      auto it = rid && rid->is_number() ? handles_.find(rid->to_number<std::uint64_t>()) : handles_.end();
      if (it == handles_.end() || it->second.label != label) throw std::runtime_error("no open file with this id");
      // Copied so that the lock is free again before the disk is written.
      h = it->second;
      it->second.append = true;  // later writes follow this one
    }
    std::string data = data_of(args);
    write_out(h.path, data, h.append);
    return data.size();
  }
  std::string path = text_arg(args, "path");
  // The grant is used up before the command name is looked at, so a write that fails needs a new
  // dialog.
  if (!take(label, path)) throw std::runtime_error(fmt::format("forbidden path: {}", path));
  fs::path target = *canonical_target(path);
  if (command == "open") {
    const json::value* options = args.if_contains("options");
    bool append = options && options->is_object() && options->get_object().contains("append") &&
                  options->get_object().at("append") == true;
    write_out(target, "", append);
    std::lock_guard lk(m_);
    std::uint64_t id = next_rid_++;
    // Append is on from the start: write_out above has already emptied or kept the file, and a
    // truncating write would wipe what earlier ones added.
    handles_[id] = Handle{std::string(label), target, true};
    return id;
  }
  if (command == "write_file" || command == "write_text_file") {
    write_out(target, data_of(args), false);
    return nullptr;
  }
  throw std::runtime_error(fmt::format("unknown file command {}", command));
}

}  // namespace tessaryn::facilities
