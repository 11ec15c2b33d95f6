/*
 * Passes the survey commands on to a web service. The check reduces the reply's status to true or
 * false, while the submission leaves its answer to answer_by_status.
 */
#include "survey.hpp"

#include "command/args.hpp"
#include "zeltserver.hpp"

namespace tessaryn {

boost::asio::awaitable<void> cmd_check_survey_init(Invoke inv) {
  auto survey_id = arg<std::string>(inv, "surveyId");
  // Only the status counts: an empty 204 is an open survey.
  json::object body;
  body["surveyId"] = survey_id;
  auto reply = co_await service_post(service_request(inv, "/api/v1/survey/init", std::move(body)));
  // Having no reply resolves to false, as a bad status does, and is not a rejection: 204 gives
  // true, 302 and 404 give false.
  inv.resolver.resolve(reply && reply->status >= 200 && reply->status <= 299);
}

boost::asio::awaitable<void> cmd_submit_survey_response(Invoke inv) {
  auto survey_id = arg<std::string>(inv, "surveyId");
  auto answers = arg<json::value>(inv, "answers");
  json::object body;
  body["answers"] = std::move(answers);
  body["surveyId"] = survey_id;
  auto reply = co_await service_post_json(service_request(inv, "/api/v1/survey/response", std::move(body)));
  answer_by_status(inv.resolver, reply);
}

}  // namespace tessaryn
