#pragma once
// Command lines for a POSIX shell: the one way words from kubeconfigs,
// clusters or users become part of a line that a shell will read.
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn {

// The word unchanged when it holds only letters, digits and @%+=:,./_- (and is
// not empty); otherwise the word in single quotes, each ' written as '\''.
std::string shell_quote(std::string_view word);

// The words quoted one by one and joined with single blanks.
std::string shell_command_line(const std::vector<std::string>& words);

}  // namespace tessaryn
