#include "platform/webview/browser/page_script.hpp"

#include <gtest/gtest.h>

namespace tessaryn::webview::browser {
namespace {

TEST(BrowserPageScript, GoesFirstIntoTheHeadOrAsEarlyAsTheDocumentAllows) {
  const std::string tag = "<script src=\"/__tessaryn/bridge.js\"></script>";
  struct Case {
    std::string html, expected;
  };
  const Case cases[] = {
      {"<!doctype html><html><head><title>x</title></head></html>",
       "<!doctype html><html><head>" + tag + "<title>x</title></head></html>"},
      {"<HTML><HEAD lang=\"en\"><script src=\"/a.js\"></script>", "<HTML><HEAD lang=\"en\">" + tag + "<script src=\"/a.js\"></script>"},
      {"<html><body><header>h</header>", "<html>" + tag + "<body><header>h</header>"},
      {"<!DOCTYPE html><p>x</p>", "<!DOCTYPE html>" + tag + "<p>x</p>"},
      {"<p>x</p>", tag + "<p>x</p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_page_script(c.html), c.expected) << c.html;
}

}  // namespace
}  // namespace tessaryn::webview::browser
