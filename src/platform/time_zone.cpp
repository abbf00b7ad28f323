#include "platform/time_zone.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace kv {

void read_time_zone_once() {
  constexpr const char* kSystemZone = "/etc/localtime";
  if (std::getenv("TZ") != nullptr || ::access(kSystemZone, R_OK) != 0) return;
  ::setenv("TZ", ":/etc/localtime", 0);
  ::tzset();
}

}  // namespace kv
