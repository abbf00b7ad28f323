#include "platform/time_zone.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace kv {

void read_time_zone_once() {
  // The leading colon names a file of zone data.
  constexpr const char* kSystemZone = ":/etc/localtime";
  if (std::getenv("TZ") != nullptr || ::access(kSystemZone + 1, R_OK) != 0) return;
  ::setenv("TZ", kSystemZone, 0);
  ::tzset();
}

}  // namespace kv
