#pragma once
// The registry of active port forwards and the commands that stop and list them.
#include <cstdint>
#include <map>
#include <string>

#include "base/cancellation.hpp"
#include "base/json.hpp"
#include "base/task.hpp"
#include "command/invoke.hpp"

namespace tessaryn {

struct PortForward {
  std::string id;
  std::string context;
  std::string kind;
  std::string name_space;
  std::string name;
  std::string pod_name;
  std::uint16_t target_port = 0;
  std::uint16_t local_port = 0;
};

struct PortForwardEntry {
  PortForward forward;
  TaskHandle listener;
  CancellationToken token;
};

using PortForwardMap = std::map<std::string, PortForwardEntry>;

json::value port_forward_to_json(const PortForward& pf);
json::array port_forward_list(const PortForwardMap& forwards);
// Cancels the forward's token and aborts its listener.
void stop_port_forward(PortForwardEntry& entry);

void cmd_abort_portforward(Invoke& inv);
void cmd_list_all_portforward(Invoke& inv);

}  // namespace tessaryn
