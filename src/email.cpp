/*
 * Posts the user's text under a fixed subject through the service helpers and answers the command
 * according to the reply's status.
 */
#include "email.hpp"

#include "command/args.hpp"
#include "zeltserver.hpp"

namespace tessaryn {

boost::asio::awaitable<void> cmd_send_email(Invoke inv) {
  auto text = arg<std::string>(inv, "body");
  json::object body;
  body["body"] = text;
  body["subject"] = "Tessaryn Feedback";
  auto reply = co_await service_post_json(service_request(inv, "/api/v1/email/send", std::move(body)));
  answer_by_status(inv.resolver, reply);
}

}  // namespace tessaryn
