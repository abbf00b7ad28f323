/*
 * Builds a zip archive through libzip: entries and comment are only queued on the open handle, and
 * the closing call compresses and writes them.
 */
#include "support/zip_files.h"

#include <gtest/gtest.h>

namespace kv::test {

// A failed ASSERT returns from this function only; the calling test runs on unless it checks for
// the fatal failure.
void make_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries,
              const std::string& comment) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const ZipEntry& e : entries) {
    // With the last argument 0 libzip neither copies nor frees the bytes, so `entries` must stay
    // alive and unchanged until zip_close has read them.
    zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
    ASSERT_NE(src, nullptr);
    const zip_int64_t i = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(i, 0) << e.name << ": " << zip_strerror(z);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), e.store ? ZIP_CM_STORE : e.method, 0);
  }
  if (!comment.empty()) {
    zip_set_archive_comment(z, comment.data(), static_cast<zip_uint16_t>(comment.size()));
  }
  ASSERT_EQ(zip_close(z), 0);
}

}  // namespace kv::test
