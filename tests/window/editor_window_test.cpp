#include <gtest/gtest.h>

#include "window.hpp"
#include "window/support.hpp"

namespace tessaryn::window_testing {
namespace {

// The code editor's worker is a module of the embedded assets: in the web
// view, under the content policy, it starts and answers.
TEST(EditorWindow, TheEditorsWorkerAnswersInTheWebView) {
  fresh_home("editor");
  auto app = start_app();
  create_window(app->shell, "/explore/x?path=%2Fdesign");
  auto labels = app->shell->window_labels();
  ASSERT_EQ(labels.size(), 2u);
  std::string design = labels[0] == "main" ? labels[1] : labels[0];
  ASSERT_FALSE(wait_for_root_text(*app->shell, design, "Editors").empty());
  auto answer = app->shell->evaluate(design, R"(
    const until = Date.now() + 15000;
    const diffShown = () => document.querySelector("[data-testid=design-diff] .line-insert, [data-testid=design-diff] .char-insert") !== null;
    while (Date.now() < until && !(document.documentElement.dataset.editorWorker === "answered" && diffShown()))
      await new Promise((r) => setTimeout(r, 50));
    return { worker: document.documentElement.dataset.editorWorker ?? "", diff: diffShown(),
             editor: document.querySelector("[data-testid=design-code-editor] .view-lines")?.textContent ?? "" };
  )", 20s);
  ASSERT_TRUE(answer);
  auto r = json::parse(*answer).as_object();
  EXPECT_EQ(r.at("worker"), json::value("answered"));
  EXPECT_EQ(r.at("diff"), json::value(true));
  EXPECT_NE(r.at("editor").as_string().find("replicas"), std::string::npos) << r.at("editor");
  screenshot("design-editors");
}

}  // namespace
}  // namespace tessaryn::window_testing
