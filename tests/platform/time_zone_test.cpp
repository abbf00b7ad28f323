// The time zone read once gives the local times the system's zone gives, and a zone the user
// set stays.
#include "platform/time_zone.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kv {
namespace {

// Restores TZ as it was when made.
struct KeepTz {
  KeepTz() {
    if (const char* tz = std::getenv("TZ")) old = tz;
  }
  ~KeepTz() {
    if (old) {
      ::setenv("TZ", old->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  std::optional<std::string> old;
};

std::string local_time_text(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  return std::string(buf, std::strftime(buf, sizeof buf, "%F %T %Z %z", &tm));
}

TEST(TimeZone, ReadOnceGivesTheSystemsLocalTimes) {
  const KeepTz keep;
  ::unsetenv("TZ");
  ::tzset();
  const std::time_t times[] = {0, 1'700'000'000, 1'782'000'000};
  std::vector<std::string> before;
  for (std::time_t t : times) before.push_back(local_time_text(t));
  read_time_zone_once();
  for (std::size_t i = 0; i < std::size(times); ++i) {
    EXPECT_EQ(local_time_text(times[i]), before[i]);
  }

  ::setenv("TZ", "Asia/Shanghai", 1);
  read_time_zone_once();
  EXPECT_STREQ(std::getenv("TZ"), "Asia/Shanghai");
}

}  // namespace
}  // namespace kv
