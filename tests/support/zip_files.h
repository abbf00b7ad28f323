#pragma once
// Archives that libzip writes for a test, entry by entry.
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::test {

struct ZipEntry {
  std::string name;
  std::string data;
  bool store = false;                    // no compression
  std::int32_t method = ZIP_CM_DEFLATE;  // when compressed
};

// Writes the archive, with `comment` as its comment when there is one; a failure fails the
// test.
void make_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries,
              const std::string& comment = "");

}  // namespace kv::test
