// Finding where a ZIP archive's entries lie: every entry of an archive libzip wrote is placed
// at the bytes libzip itself reads for it; archives that are not plain, or whose records do not
// add up, give nothing, so that libzip reads them.
#include "platform/zip_directory.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <fstream>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/zip_files.h"

namespace kv {
namespace {

using test::make_zip;
using test::TempDir;
using test::ZipEntry;

// At least 9 bytes in each of 5000 lines, so the text is far longer than the 4096-byte buffer it
// is read back with, and repetitive enough to compress well.
std::string long_text() {
  std::string s;
  for (int i = 0; i < 5000; ++i) s += fmt::format("X{}Y{}D03*\n", i * 7, i * 13);
  return s;
}

// The stream is flushed and closed on return, so a descriptor opened afterwards sees the whole
// content.
void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// An open descriptor, closed at the end of the scope.
struct Fd {
  // A failed open leaves fd at -1, which the destructor skips; a test that needs the file checks
  // fd itself.
  explicit Fd(const std::filesystem::path& p) : fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// Overwrites two bytes in place, low byte first as ZIP stores its numbers: 9 becomes 09 00. The
// string must already reach past at + 1.
void put16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Goes from the highest byte down, so 50 4B 05 06 reads as 0x06054b50. The cast to unsigned char
// keeps bytes above 0x7F from being sign-extended into the higher ones.
std::uint32_t get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The order matters: the last test picks entries 1 and 3 by index, both with long content. An
// empty file and a folder cover entries that have no data.
const std::vector<ZipEntry> kEntries = {
    {"empty.txt", "", true},
    {"plot/stored.gbr", long_text(), true},
    {"plot/", ""},
    {"plot/铜层.gtl", long_text()},
    {"board.drl", "M48\nMETRIC\nT1C0.8\n%\nT1\nX1.0Y1.0\nM30\n"},
};

TEST(ZipDirectory, PlacesEveryEntryWhereLibzipReadsIt) {
  TempDir dir;
  const auto path = dir.path() / "board.zip";
  // The archive comment follows the end record, so the record has to be found although it does not
  // close the file.
  make_zip(path, kEntries, "made in a test");
  Fd file(path);
  ASSERT_GE(file.fd, 0);
  const std::optional<ZipDirectory> found = read_zip_directory(file.fd);
  ASSERT_TRUE(found.has_value());

  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(found->entries.size(), static_cast<std::size_t>(zip_get_num_entries(z, 0)));
  for (std::size_t i = 0; i < found->entries.size(); ++i) {
    const ZipDirectoryEntry& e = found->entries[i];
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, i, 0, &st), 0);
    EXPECT_EQ(e.method, st.comp_method) << st.name;
    EXPECT_EQ(e.compressed_size, st.comp_size) << st.name;
    EXPECT_EQ(e.size, st.size) << st.name;
    EXPECT_EQ(e.crc, st.crc) << st.name;
    std::string stored;
    // ZIP_FL_COMPRESSED hands out the bytes as they lie in the archive, without unpacking, which
    // is what read_stored_bytes returns.
    zip_file_t* f = zip_fopen_index(z, i, ZIP_FL_COMPRESSED);
    ASSERT_NE(f, nullptr) << st.name;
    char buf[4096];
    for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) {
      stored.append(buf, static_cast<std::size_t>(n));
    }
    zip_fclose(f);
    const std::optional<std::string> placed = read_stored_bytes(file.fd, *found, e);
    ASSERT_TRUE(placed.has_value()) << st.name;
    EXPECT_EQ(*placed, stored) << st.name;
  }
  zip_discard(z);
}

// Each case changes one thing in an archive libzip wrote (comment-free, so that its end
// record closes the file).
TEST(ZipDirectory, ArchivesThatAreNotPlainOrDoNotAddUpGiveNothing) {
  TempDir dir;
  const auto good = dir.path() / "good.zip";
  make_zip(good, kEntries, "");
  const std::string bytes = test::read_file(good);
  // Without a comment the end record is exactly 22 bytes long; the signature check below confirms
  // the position before the cases build on it.
  const std::size_t end = bytes.size() - 22;
  ASSERT_EQ(get32(bytes, end), 0x06054b50u);
  const std::size_t directory = get32(bytes, end + 16);
  // The changes use offsets taken from the good archive: in the end record, the disk number is at
  // 4, the entry counts at 8 and 10, the directory's size at 12 and its start at 16. A count of 9
  // is too many because kEntries has five.
  const struct {
    const char* what;
    std::function<void(std::string&)> change;
  } cases[] = {
      {"no archive", [](std::string& b) { b = "this is no archive at all, only text"; }},
      {"bytes after the end record", [](std::string& b) { b += "trailing"; }},
      {"a second disk", [&](std::string& b) { put16(b, end + 4, 1); }},
      {"a ZIP64 entry count",
       [&](std::string& b) { put16(b, end + 8, 0xFFFF), put16(b, end + 10, 0xFFFF); }},
      {"a ZIP64 locator before the end record",
       [&](std::string& b) {
         // The explicit length and the 16 zero bytes make a 20-byte locator. It goes in after the
         // directory, so the directory's recorded start and size still hold.
         b.insert(end, std::string("PK\x06\x07", 4) + std::string(16, '\0'));
       }},
      {"a directory cut short",
       [&](std::string& b) { put32(b, end + 12, get32(b, end + 12) - 10); }},
      {"a directory reaching past the end record",
       [&](std::string& b) { put32(b, end + 16, get32(b, end + 16) + 40); }},
      {"more entries than the directory holds",
       [&](std::string& b) { put16(b, end + 8, 9), put16(b, end + 10, 9); }},
      {"a ZIP64 entry", [&](std::string& b) { put32(b, directory + 20, 0xFFFFFFFF); }},
  };
  for (const auto& c : cases) {
    // A fresh copy each time, so that changes do not add up and the offsets still fit.
    std::string changed = bytes;
    c.change(changed);
    const auto path = dir.path() / "changed.zip";
    write_bytes(path, changed);
    Fd file(path);
    ASSERT_GE(file.fd, 0);
    EXPECT_FALSE(read_zip_directory(file.fd).has_value()) << c.what;
  }
}

// The directory of the good archive, applied to changed files: an entry is read only where its
// local header stands and its data ends within the file.
TEST(ZipDirectory, EntriesThatDoNotLeadToTheirDataGiveNothing) {
  TempDir dir;
  const auto good = dir.path() / "good.zip";
  make_zip(good, kEntries, "");
  const std::string bytes = test::read_file(good);
  Fd good_file(good);
  const std::optional<ZipDirectory> found = read_zip_directory(good_file.fd);
  ASSERT_TRUE(found.has_value());
  const ZipDirectoryEntry& copper = found->entries.at(3);
  // The entry can be read from the unchanged file, so the failures below come from the changes
  // alone.
  ASSERT_TRUE(read_stored_bytes(good_file.fd, *found, copper).has_value());

  std::string damaged = bytes;
  damaged[copper.local_header + 1] = 'X';  // "PK\3\4" no more
  const auto path = dir.path() / "damaged.zip";
  write_bytes(path, damaged);
  Fd file(path);
  EXPECT_FALSE(read_stored_bytes(file.fd, *found, copper).has_value());
  // Damage to one local header does not spoil the other entries of the same file.
  EXPECT_TRUE(read_stored_bytes(file.fd, *found, found->entries.at(1)).has_value());

  ZipDirectoryEntry past = copper;
  // The data begins after the local header, so a length equal to the whole file must run past its
  // end.
  past.compressed_size = found->file_size;
  EXPECT_FALSE(read_stored_bytes(good_file.fd, *found, past).has_value());
  past = copper;
  // Ten bytes are left there, fewer than the 30 of a local header's fixed part.
  past.local_header = found->file_size - 10;
  EXPECT_FALSE(read_stored_bytes(good_file.fd, *found, past).has_value());

  const auto cut = dir.path() / "cut.zip";
  // Keeps the 30 fixed header bytes and 10 of the 15 bytes of the name, so the signature is intact
  // but the data is gone. The directory still carries the good archive's file_size, so that number
  // alone cannot reveal the cut.
  write_bytes(cut, bytes.substr(0, copper.local_header + 40));
  Fd cut_file(cut);
  EXPECT_FALSE(read_stored_bytes(cut_file.fd, *found, copper).has_value());
}

}  // namespace
}  // namespace kv
