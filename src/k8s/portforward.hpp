#pragma once
// The registry of active port forwards and the commands that stop and list them.
#include <cstdint>
#include <map>
#include <memory>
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

class RelayThread;

struct PortForwardEntry {
  PortForward forward;
  // Where the listener and its relays run; before them, so that it goes after
  // the listener's handle, which holds its strand.
  std::shared_ptr<RelayThread> thread;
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
