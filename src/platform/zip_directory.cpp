/*
 * Reads the tail of the file to find the end record, follows it to the central directory and turns
 * each record there into an entry of a ZipDirectory. Later read_stored_bytes takes one such entry,
 * reads its local header and works out from it where the data starts. File contents are fetched by
 * read_at at explicit offsets, so the descriptor's file position is neither used nor moved and
 * threads can share it. A short read or a field that does not fit ends the search with no result,
 * which sends the caller to the archive reader.
 */
#include "platform/zip_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace kv {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kZip64LocatorBytes = 20;
constexpr std::size_t kCentralBytes = 46;
constexpr std::size_t kLocalBytes = 30;
constexpr std::size_t kMaxComment = 0xFFFF;

// Little-endian: the bytes 50 4B give 0x4B50. The casts to unsigned char keep bytes above 0x7F
// from being sign-extended. The index is not checked, so callers first make sure that at + 1 lies
// inside `b`.
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

// Exactly `size` bytes from `offset`, or none.
std::optional<std::string> read_at(int fd, std::uint64_t offset, std::uint64_t size) {
  std::string out;
  bool whole = false;
  // A size of zero skips the loop and counts as whole, so an empty entry gives an empty string and
  // not none.
  out.resize_and_overwrite(static_cast<std::size_t>(size), [&](char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd, buf + got, n - got, static_cast<off_t>(offset + got));
      // A signal may interrupt the read before any byte arrives, and it is then tried again; the
      // end of the file or another error leaves `whole` false.
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    whole = got == n;
    return got;
  });
  if (!whole) return std::nullopt;
  return out;
}

}  // namespace

std::optional<ZipDirectory> read_zip_directory(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  ZipDirectory dir;
  dir.file_size = static_cast<std::uint64_t>(st.st_size);
  if (dir.file_size < kEndBytes) return std::nullopt;
  // The end record can be followed by a comment of up to 65535 bytes, so it starts within the last
  // 22 + 65535 = 65557 bytes; a smaller file is read whole.
  const std::uint64_t tail_bytes = std::min<std::uint64_t>(dir.file_size, kEndBytes + kMaxComment);
  const std::uint64_t tail_at = dir.file_size - tail_bytes;
  const std::optional<std::string> tail = read_at(fd, tail_at, tail_bytes);
  if (!tail) return std::nullopt;
  // The end record whose comment runs exactly to the end of the file, the last one first.
  std::optional<std::size_t> end;
  // The + 1 is undone by the decrement in the condition: a tail of 22 bytes starts at 1 and the
  // body sees position 0. All fields read in the body therefore lie inside the tail.
  for (std::size_t at = tail->size() - kEndBytes + 1; at-- > 0;) {
    if (u32(*tail, at) == kEndSignature && at + kEndBytes + u16(*tail, at + 20) == tail->size()) {
      end = at;
      break;
    }
  }
  if (!end) return std::nullopt;
  const std::string_view e = std::string_view(*tail).substr(*end);
  const std::uint16_t disk = u16(e, 4);
  const std::uint16_t directory_disk = u16(e, 6);
  const std::uint16_t on_disk = u16(e, 8);
  const std::uint16_t count = u16(e, 10);
  const std::uint32_t cd_size = u32(e, 12);
  const std::uint32_t cd_at = u32(e, 16);
  // Split archives and ZIP64 ones (their fields all ones, or a ZIP64 locator before the end
  // record) are left to the archive reader.
  if (disk != 0 || directory_disk != 0 || on_disk != count || count == 0xFFFF ||
      cd_size == 0xFFFFFFFF || cd_at == 0xFFFFFFFF) {
    return std::nullopt;
  }
  const std::uint64_t end_at = tail_at + *end;
  if (*end >= kZip64LocatorBytes &&
      u32(*tail, *end - kZip64LocatorBytes) == kZip64LocatorSignature) {
    return std::nullopt;
  }
  // The sum is taken in 64 bits, so two large 32-bit fields cannot wrap round and pass the test.
  if (std::uint64_t{cd_at} + cd_size > end_at) return std::nullopt;
  const std::optional<std::string> cd = read_at(fd, cd_at, cd_size);
  if (!cd) return std::nullopt;
  dir.entries.reserve(count);
  std::size_t at = 0;
  for (std::uint16_t k = 0; k < count; ++k) {
    // `at` stays at or below the directory's size, because the check of the variable part comes
    // before each step forward; the subtraction therefore cannot wrap.
    if (cd->size() - at < kCentralBytes || u32(*cd, at) != kCentralSignature) return std::nullopt;
    ZipDirectoryEntry entry;
    entry.flags = u16(*cd, at + 8);
    entry.method = u16(*cd, at + 10);
    entry.crc = u32(*cd, at + 16);
    entry.compressed_size = u32(*cd, at + 20);
    entry.size = u32(*cd, at + 24);
    // The lengths of the name, the extra field and the comment that follow the fixed 46 bytes;
    // with 9, 0 and 0 the next record starts 55 bytes on.
    const std::size_t variable =
        std::size_t{u16(*cd, at + 28)} + u16(*cd, at + 30) + u16(*cd, at + 32);
    const std::uint16_t start_disk = u16(*cd, at + 34);
    entry.local_header = u32(*cd, at + 42);
    if (entry.compressed_size == 0xFFFFFFFF || entry.size == 0xFFFFFFFF ||
        entry.local_header == 0xFFFFFFFF || start_disk != 0) {
      return std::nullopt;  // a ZIP64 entry
    }
    if (cd->size() - at - kCentralBytes < variable) return std::nullopt;
    at += kCentralBytes + variable;
    dir.entries.push_back(entry);
  }
  return dir;
}

std::optional<std::string> read_stored_bytes(int fd, const ZipDirectory& dir,
                                             const ZipDirectoryEntry& entry) {
  if (entry.local_header > dir.file_size || dir.file_size - entry.local_header < kLocalBytes) {
    return std::nullopt;
  }
  const std::optional<std::string> header = read_at(fd, entry.local_header, kLocalBytes);
  if (!header || u32(*header, 0) != kLocalSignature) return std::nullopt;
  // The name and extra lengths are taken from the local header, since its extra field may differ
  // in length from the one in the central directory.
  const std::uint64_t data = entry.local_header + kLocalBytes + u16(*header, 26) + u16(*header, 28);
  if (data > dir.file_size || dir.file_size - data < entry.compressed_size) return std::nullopt;
  return read_at(fd, data, entry.compressed_size);
}

}  // namespace kv
