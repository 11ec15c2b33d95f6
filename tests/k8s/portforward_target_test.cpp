/*
 * Checks the steps that lead from a user's target to a permitted port forward. Text is read as a
 * port number or looked up as a container port's name in the pod, then an access review is built
 * for the pod and its answer is turned into either nothing, meaning go ahead, or the error to
 * show. The functions work on plain JSON, so no server is needed.
 */
#include "k8s/portforward_target.hpp"

#include <gtest/gtest.h>

#include "support/captured_log.hpp"

namespace tessaryn {
namespace {

// One leading plus and leading zeros are accepted. White space, a minus sign, text without digits
// and values above 65535 are refused. Zero is read as a number here, although starting a forward
// to port 0 is rejected.
TEST(PortForwardTarget, DecimalPortNumbers) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> port;
  } cases[] = {{"8080", 8080}, {"+8080", 8080}, {"08080", 8080}, {"65535", 65535}, {"0", 0},
               {"65536", std::nullopt}, {"-1", std::nullopt}, {" 80", std::nullopt}, {"80 ", std::nullopt},
               {"", std::nullopt}, {"+", std::nullopt}, {"++80", std::nullopt}, {"web", std::nullopt},
               {"99999999999999999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_port_number(c.text), c.port) << "'" << c.text << "'";
}

TEST(PortForwardTarget, LastExactNameWinsOverContainers) {
  auto pod = json::parse(R"({"spec":{
    "initContainers":[{"ports":[{"name":"init","containerPort":1}]}],
    "containers":[
      {"ports":[{"name":"web","containerPort":80},{"containerPort":81},{"name":"Web","containerPort":82}]},
      {"ports":[{"name":"web","containerPort":8080},{"name":"","containerPort":83},{"name":"web","containerPort":8081}]},
      {"name":"sidecar"}]}})");
  // Three ports are called "web", in the order 80, 8080, 8081 across two containers, and the last
  // one wins. Stopping at the first match would give 80.
  EXPECT_EQ(find_container_port(pod, "web"), 8081);
  EXPECT_EQ(find_container_port(pod, "Web"), 82);
  EXPECT_EQ(find_container_port(pod, ""), 83);  // unnamed and empty names match the empty text
  // Ports of init containers are not searched, so this name is not found although the pod has it.
  EXPECT_EQ(find_container_port(pod, "init"), std::nullopt);
  EXPECT_EQ(find_container_port(pod, "web "), std::nullopt);
  EXPECT_EQ(find_container_port(json::parse(R"({"spec":{"containers":[{"ports":[{"name":"a","containerPort":1}]}]}})"), ""),
            std::nullopt);
  EXPECT_EQ(find_container_port(json::parse(R"({"metadata":{}})"), "web"), std::nullopt);
}

TEST(PortForwardTarget, ReviewBody) {
  // The whole text is compared, so the order of the keys and the empty metadata object are fixed
  // too.
  EXPECT_EQ(write_json(port_forward_review("ns", "web")),
            R"({"apiVersion":"authorization.k8s.io/v1","kind":"SelfSubjectAccessReview","metadata":{},)"
            R"("spec":{"resourceAttributes":{"namespace":"ns","verb":"create","resource":"pods",)"
            R"("subresource":"portforward","name":"web"}}})");
}

// "allowed" decides alone, even next to "denied". On a refusal a reason that is a string replaces
// the standard sentence, and an evaluation error that is a string is added in brackets; null
// counts as absent. Empty strings still count as given, so an empty reason with an empty
// evaluation error gives " ()".
TEST(PortForwardTarget, ReviewOutcomes) {
  const std::string base = "You do not have permission to port-forward pod 'web' in namespace 'ns'.";
  struct Case {
    const char* status;
    // Empty when the forward may go ahead.
    std::optional<CommandError> outcome;
  } cases[] = {
      {R"({"allowed":true})", std::nullopt},
      {R"({"allowed":true,"denied":true})", std::nullopt},
      {R"({"allowed":false})", CommandError{403, base, false}},
      {R"({"allowed":false,"reason":null,"evaluationError":null})", CommandError{403, base, false}},
      {R"({"allowed":false,"evaluationError":"webhook down"})", CommandError{403, base + " (webhook down)", false}},
      {R"({"allowed":false,"reason":"no RBAC"})", CommandError{403, "no RBAC", false}},
      {R"({"allowed":false,"reason":"","evaluationError":""})", CommandError{403, " ()", false}},
      {R"({"allowed":false,"reason":"no RBAC","evaluationError":"webhook down"})",
       CommandError{403, "no RBAC (webhook down)", false}},
  };
  for (const auto& c : cases) {
    auto answer = json::parse(std::string(R"({"kind":"SelfSubjectAccessReview","status":)") + c.status + "}");
    EXPECT_EQ(port_forward_review_outcome(answer, "ns", "web"), c.outcome) << c.status;
  }
}

TEST(PortForwardTarget, ReviewWithoutStatusIsLoggedWhole) {
  // Has to exist before the call whose log lines are counted below.
  testing::CapturedLog log;
  auto outcome = port_forward_review_outcome(json::parse(R"({"kind":"SelfSubjectAccessReview","spec":{}})"), "ns", "web");
  // An answer without a status is treated as a failure of the check, code 500 and marked for the
  // log, and not as a refusal with 403.
  EXPECT_EQ(outcome,
            (CommandError{500, "Port-forward permission check returned no status for pod 'web' in namespace 'ns'.", true}));
  EXPECT_EQ(log.count(R"(port-forward permission check returned no status: {"kind":"SelfSubjectAccessReview","spec":{}})"),
            1u);
}

}  // namespace
}  // namespace tessaryn
