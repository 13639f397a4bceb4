/*
 * Formats the current moment, as local time from localtime_r, into the fixed "YYYY-MM-DD hh:mm:ss"
 * shape.
 */
#include <time.h>

#include <cstdio>

#include "platform/clock.h"

namespace vx {

std::string localTimestamp() {
  time_t now = ::time(nullptr);
  struct tm t {};
  ::localtime_r(&now, &t);
  char buf[80];
  // tm_year counts from 1900 and tm_mon from zero, hence the two offsets.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

}  // namespace vx
