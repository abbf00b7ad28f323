#pragma once

namespace kv {

// Has the C library read the local time zone once, for the rest of the process. Without TZ
// set, glibc looks at /etc/localtime again on every conversion to or from local time (a file
// status call under a lock of the whole process), and the ZIP reader converts the time of
// every entry of an archive it opens. TZ is set to that same file, so the zone is the one the
// system has, read once; a TZ already set is kept. Call at the start of main, before threads.
void read_time_zone_once();

}  // namespace kv
