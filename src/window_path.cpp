/*
 * Judges an address by resolving the dot segments of its path as a stack of views into the text,
 * then looking at how the rebuilt path begins.
 */
#include "window_path.hpp"

#include <vector>


namespace tessaryn {

namespace {

// "." or "..", each dot also as "%2e" in either case.
int dots_of(std::string_view segment) {
  int dots = 0;
  // Counts dots, not characters: "%2e." gives 2, while "..." and "a." give 0.
  for (std::size_t i = 0; i < segment.size(); ++dots) {
    if (segment[i] == '.') {
      ++i;
    } else if (segment.size() - i >= 3 && segment[i] == '%' && segment[i + 1] == '2' &&
               (segment[i + 2] == 'e' || segment[i + 2] == 'E')) {
      i += 3;
    } else {
      return 0;
    }
  }
  return dots <= 2 ? dots : 0;
}

}  // namespace

std::string resolve_dot_segments(std::string_view address) {
  std::string_view path = address.substr(0, address.find_first_of("?#"));
  const bool absolute = path.starts_with('/');
  if (absolute) path.remove_prefix(1);
  std::vector<std::string_view> out;
  bool trailing = false;
  for (std::size_t start = 0;;) {
    std::size_t end = path.find('/', start);
    std::string_view segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const bool last = end == std::string_view::npos;
    switch (dots_of(segment)) {
      case 1:
        trailing = last;
        break;
      case 2:
        // A ".." at the root has nothing to remove: "/../a" becomes "/a".
        if (!out.empty()) out.pop_back();
        trailing = last;
        break;
      default:
        // Empty segments are kept, so "/.//host" resolves to "//host" and path_leaves_app catches
        // it.
        out.push_back(segment);
        trailing = false;
    }
    if (last) break;
    start = end + 1;
  }
  std::string resolved = absolute ? "/" : "";
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) resolved += '/';
    resolved += out[i];
  }
  // A final dot segment names a directory: "/a/b/.." becomes "/a/".
  if (trailing && !resolved.ends_with('/')) resolved += '/';
  return resolved;
}

bool path_leaves_app(std::string_view address) {
  // Browsers read a backslash as a slash and drop tabs and line breaks, so such an address could
  // resolve differently there.
  for (char c : address)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return resolve_dot_segments(address).starts_with("//");
}

}  // namespace tessaryn
