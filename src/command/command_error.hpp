#pragma once
// CommandError: the error record most command bodies reject with, sent to the
// UI as {"code", "log", "message"}.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/failure.hpp"
#include "base/json.hpp"

namespace tessaryn {

inline constexpr std::uint16_t kCodeKubectlNotFound = 9000;
inline constexpr std::uint16_t kCodeHelmNotFound = 9001;
inline constexpr std::uint16_t kCodeCredentialPlugin = 9002;

struct CommandError {
  std::uint16_t code = 0;
  std::string message;
  bool log = false;
  bool operator==(const CommandError&) const = default;
};

// Thrown by helpers deep inside a body; the task boundary rejects the call with it.
class CommandFailure : public std::runtime_error {
 public:
  explicit CommandFailure(CommandError e) : std::runtime_error(e.message), error(std::move(e)) {}
  CommandError error;
};

json::value command_error_to_json(const CommandError& e);

// The failure's message followed by those of its causes, joined with ", ",
// leaving out a message that the one before already contains.
std::string error_chain_message(const Failure& f);

CommandError command_error_from_kube_error(const Failure& f);
CommandError command_error_from_io_error(const Failure& f);
CommandError command_error_from_credential_failure(const Failure& f);

}  // namespace tessaryn
