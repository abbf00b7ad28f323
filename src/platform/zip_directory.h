#pragma once
// Where the stored bytes of each entry of a ZIP archive lie in its file, found from the
// central directory and the entries' local headers, so that each thread reads its entries'
// bytes itself with positional reads instead of taking turns at the archive reader.
//
// Only plain archives are looked at: one disk, no ZIP64 records, the end record at the very
// end of the file. For any other, and for anything that does not add up, nothing is found and
// the archive reader reads the entries as before. What is found is only a place to read from:
// the names, sizes, methods and check sums that count stay those of the archive reader, and
// an entry read from here is used only when the directory agrees with it on all of them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

struct ZipDirectoryEntry {
  std::uint64_t local_header = 0;  // where the entry's local header begins
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;  // uncompressed
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;  // the general purpose bits
};

struct ZipDirectory {
  std::uint64_t file_size = 0;
  std::vector<ZipDirectoryEntry> entries;  // in directory order, as the reader numbers them
};

// The directory of the archive open for reading at `fd`; none when it is not a plain archive
// or cannot be read.
std::optional<ZipDirectory> read_zip_directory(int fd);

// The entry's stored (compressed) bytes, read from `fd`; none when its local header is not
// where the directory says, or its data runs past the end of the file.
std::optional<std::string> read_stored_bytes(int fd, const ZipDirectory& dir,
                                             const ZipDirectoryEntry& entry);

}  // namespace kv
