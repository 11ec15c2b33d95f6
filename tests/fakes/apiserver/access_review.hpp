#pragma once
// SelfSubjectAccessReview (authorization.k8s.io/v1, create only): every
// request is allowed unless a rule matches it.
//
// Control:
//   POST /_fake/access-review {"user", "namespace", "verb", "resource",
//     "subresource", "name" (each absent: any), and the answer:
//     "allowed" (default false), "denied", "reason", "evaluationError",
//     "noStatus": true (the answer carries no status)}; the first rule that
//     matches answers
//   DELETE /_fake/access-review   forgets the rules
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "fakes/apiserver/api.hpp"

namespace tessaryn::fakes {

class AccessReviews {
 public:
  // POST /apis/authorization.k8s.io/v1/selfsubjectaccessreviews by the user.
  Reply review(const std::string& user, const std::string& body) const;
  Reply control(const std::string& method, const std::string& body);

 private:
  struct Rule {
    std::optional<std::string> user, ns, verb, resource, subresource, name;
    json::object status;  // as answered
    bool no_status = false;
  };
  std::vector<Rule> rules_;
};

}  // namespace tessaryn::fakes
