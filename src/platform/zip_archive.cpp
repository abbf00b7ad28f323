#include "platform/zip_archive.h"

#include <zip.h>

#include <memory>
#include <vector>

#include <fmt/format.h>

namespace kv {

struct ZipArchive::Handle {
  zip_t* zip = nullptr;
  ~Handle() {
    if (zip != nullptr) zip_discard(zip);
  }
};

kv::expected<ZipArchive, IoError> ZipArchive::open(const std::filesystem::path& path) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (z == nullptr) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return kv::unexpected(IoError{std::make_error_code(std::errc::illegal_byte_sequence),
                                  fmt::format("无法打开 ZIP 压缩包：{}", text)});
  }
  ZipArchive a;
  a.handle_ = std::make_shared<Handle>();
  a.handle_->zip = z;
  return a;
}

std::size_t ZipArchive::entry_count() const {
  const zip_int64_t n = zip_get_num_entries(handle_->zip, 0);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::optional<std::string> ZipArchive::entry_name(std::size_t index) const {
  const char* name = zip_get_name(handle_->zip, index, ZIP_FL_ENC_GUESS);
  if (name == nullptr) return std::nullopt;
  return std::string(name);
}

std::optional<std::uint64_t> ZipArchive::entry_size(std::size_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(handle_->zip, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
    return std::nullopt;
  }
  return st.size;
}

kv::expected<std::uint64_t, std::string> ZipArchive::read_entry(
    std::size_t index, std::uint64_t limit,
    const std::function<bool(std::string_view)>& sink) const {
  const std::optional<std::uint64_t> declared = entry_size(index);
  std::vector<char> buf(1 << 16);
  // Closed on every way out, also when the sink throws (memory running out).
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(handle_->zip, index, 0),
                                                         zip_fclose);
  if (!file) return kv::unexpected(std::string(zip_strerror(handle_->zip)));
  std::uint64_t total = 0;
  while (true) {
    const zip_int64_t n = zip_fread(file.get(), buf.data(), buf.size());
    if (n < 0) return kv::unexpected(std::string(zip_file_strerror(file.get())));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > limit) return kv::unexpected(std::string(kZipLimitExceeded));
    if (!sink(std::string_view(buf.data(), static_cast<std::size_t>(n)))) {
      return kv::unexpected(std::string("写入失败"));
    }
  }
  const int close_err = zip_fclose(file.release());
  if (close_err != 0) {
    zip_error_t err;
    zip_error_init_with_code(&err, close_err);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return kv::unexpected(std::move(text));
  }
  if (declared && *declared != total) {
    return kv::unexpected(
        fmt::format("数据不完整（应为 {} 字节，实为 {} 字节）", *declared, total));
  }
  return total;
}

std::optional<std::filesystem::path> safe_entry_path(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string s(name);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  if (s.empty() || s[0] == '/') return std::nullopt;
  if (s.size() >= 2 && s[1] == ':' &&
      ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
    return std::nullopt;
  }
  std::filesystem::path out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t slash = s.find('/', start);
    if (slash == std::string::npos) slash = s.size();
    const std::string_view part = std::string_view(s).substr(start, slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out /= std::string(part);
    start = slash + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace kv
