#include "app_context.hpp"

namespace tessaryn {

AppContext app_context() { return AppContext{}; }

}  // namespace tessaryn
