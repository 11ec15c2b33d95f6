#pragma once
// Links of the "tessaryn" scheme: the window path a link asks for, and what a
// link or a second launch of the program opens.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/invoke.hpp"

namespace tessaryn {

// The parts of a link, cut out byte for byte: nothing is decoded.
struct LinkParts {
  std::string scheme;
  std::optional<std::string> host;  // present when the link has "//"
  std::string path;
  std::optional<std::string> query;
};
std::optional<LinkParts> split_link(std::string_view url);

bool is_deep_link(std::string_view url);

enum class LinkAction { Ignore, Open, Unknown, Refused };
struct LinkDecision {
  LinkAction action = LinkAction::Ignore;
  std::string text;  // Open: the window path; Unknown: the host; Refused: the path
};
LinkDecision decide_deep_link(std::string_view url);

// Opens the window the first link asks for; the other links are ignored.
void handle_deep_link(const std::shared_ptr<AppHandle>& app, const std::vector<std::string>& urls);

// The links among a launch's arguments (the program's name excluded).
std::vector<std::string> deep_links_in(const std::vector<std::string>& argv);

// A later launch: its links when it carries any, else one new window.
void handle_second_instance(const std::shared_ptr<AppHandle>& app, const std::vector<std::string>& argv);

}  // namespace tessaryn
