/*
 * Builds the shared state from the device and user agent strings, leaving its collections empty
 * for later use.
 */
#include "state/app_state.hpp"

namespace tessaryn {

std::shared_ptr<TessarynState> make_state(std::string device_id, std::string device_name, std::string user_agent) {
  auto s = std::make_shared<TessarynState>();
  s->device_id = std::move(device_id);
  s->device_name = std::move(device_name);
  s->user_agent = std::move(user_agent);
  return s;
}

}  // namespace tessaryn
