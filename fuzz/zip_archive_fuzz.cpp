// Archives of any shape: every entry is read to its end or refused with a text; what is read
// is what the directory declares, and never more than the limit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kv_zip_fuzz_" + std::to_string(::getpid()));
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!ok) return 0;
  }
  auto zip = kv::ZipArchive::open(path);
  if (!zip) return 0;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 22;
  const std::size_t count = std::min<std::size_t>(zip->entry_count(), 64);
  for (std::size_t i = 0; i < count; ++i) {
    (void)zip->entry_name(i);
    const auto declared = zip->entry_size(i);
    std::uint64_t seen = 0;
    auto read = zip->read_entry(i, kLimit, [&](std::string_view piece) {
      seen += piece.size();
      return true;
    });
    if (seen > kLimit + (std::uint64_t{1} << 16)) __builtin_trap();
    if (!read) continue;
    if (*read != seen || *read > kLimit) __builtin_trap();
    if (declared && *declared != *read) __builtin_trap();
  }
  return 0;
}
