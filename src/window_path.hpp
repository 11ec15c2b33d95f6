#pragma once
// The one check of a window's address: whether a path a page or a link hands
// us could take the window off the application's origin.
#include <string>
#include <string_view>

namespace tessaryn {

// The path part (before "?" or "#") with its "." and ".." segments resolved as
// a browser resolves them, also in their percent-encoded forms ("%2e").
std::string resolve_dot_segments(std::string_view path);

// True when the address holds a backslash or a control character, or when its
// path, resolved, begins with "//" (a browser reads that as another host).
bool path_leaves_app(std::string_view address);

}  // namespace tessaryn
