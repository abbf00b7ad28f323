// Loading a board from a ZIP archive: the archive is unpacked into a private folder in the
// temporary directory, then loaded like any folder.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <tbb/enumerable_thread_specific.h>

#include "core/board/in_order.h"
#include "core/board/loader.h"
#include "core/board/loader_internal.h"
#include "platform/out_of_memory.h"
#include "platform/siphash.h"
#include "platform/text.h"
#include "platform/zip_archive.h"

namespace kv {

namespace {

bool is_zip_path(const std::filesystem::path& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  if (ec || std::filesystem::is_directory(st)) return false;
  const std::string name = file_name_text(path);
  const auto ext = file_extension(name);
  return ext && ext->size() == 3 && ascii_iequals(*ext, "zip");
}

// The extraction folder and the lock that keeps other instances away from it while this
// load runs. The folder is new and private to this user: an old folder of this archive
// is emptied only when nobody holds its lock; a planted link or a folder of another user
// is left alone and a fresh, uniquely named folder is used instead.
struct ExtractionFolder {
  std::filesystem::path dir;
  std::filesystem::path lock_file;
  FileLock lock;
};

// Removes the folder with everything in it, then its lock file, while the lock is still held.
// Never throws: a folder that stays (memory ran out while removing it) is cleared by the next
// load of the same archive.
void remove_extraction_folder(ExtractionFolder& folder) noexcept {
  try {
    std::error_code ec;
    std::filesystem::remove_all(folder.dir, ec);  // never follows links inside
    if (folder.lock.held()) std::filesystem::remove(folder.lock_file, ec);
  } catch (const std::bad_alloc&) {
  }
  folder.lock = FileLock();
}

// Folders that earlier loads of the same archive had to take beside the usual one, once
// nobody holds them any more.
void remove_stale_side_folders(const std::filesystem::path& tmp, const std::string& base) {
  std::error_code ec;
  const std::string prefix = base + "_";
  for (std::filesystem::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || name.ends_with(".lock") || !is_own_plain_dir(it->path())) {
      continue;
    }
    const std::filesystem::path lock_file = it->path().string() + ".lock";
    FileLock lock = FileLock::try_acquire(lock_file);
    if (!lock.held()) continue;
    std::error_code rec;
    std::filesystem::remove_all(it->path(), rec);
    std::filesystem::remove(lock_file, rec);
  }
}

kv::expected<ExtractionFolder, IoError> make_extraction_folder(std::uint64_t fingerprint) {
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) return kv::unexpected(make_io_error(ec, "无法确定临时文件夹", ""));
  const std::string base = fmt::format("kelvora_zip_{:016x}", fingerprint);
  ExtractionFolder out;
  out.lock_file = tmp / (base + ".lock");
  out.lock = FileLock::try_acquire(out.lock_file);
  if (out.lock.held()) {
    remove_stale_side_folders(tmp, base);
    out.dir = tmp / base;
    std::error_code lec;
    const auto st = std::filesystem::symlink_status(out.dir, lec);
    bool usable = true;
    if (!lec && st.type() != std::filesystem::file_type::not_found) {
      usable = is_own_plain_dir(out.dir);
      if (usable) {
        std::error_code rec;
        std::filesystem::remove_all(out.dir, rec);  // never follows links inside
      }
    }
    if (usable && create_private_dir(out.dir)) return out;
  }
  // In use by another load, or not ours: a new folder beside it, locked while we use it.
  auto unique = create_unique_private_dir(tmp, base + "_");
  if (!unique) return kv::unexpected(std::move(unique).error());
  out.dir = std::move(*unique);
  out.lock_file = out.dir.string() + ".lock";
  out.lock = FileLock::try_acquire(out.lock_file);
  return out;
}

// Writes one entry below `root` (its folder exists); the text of the failure otherwise,
// with the partial file removed. Every byte counts against the archive's shared budget;
// `over_budget` is set when the budget runs out.
kv::expected<void, std::string> extract_entry(const ZipArchive& zip, std::size_t index,
                                              const std::filesystem::path& target,
                                              const ZipLimits& limits,
                                              std::atomic<std::uint64_t>& total,
                                              std::atomic<bool>& over_budget) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return kv::unexpected(std::error_code(errno, std::generic_category()).message());
  auto res = zip.read_entry(index, limits.max_total_bytes, [&](std::string_view piece) {
    if (total.fetch_add(piece.size()) + piece.size() > limits.max_total_bytes ||
        over_budget.load()) {
      over_budget.store(true);
      return false;
    }
    while (!piece.empty()) {
      const ssize_t n = ::write(fd, piece.data(), piece.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  });
  const bool closed = ::close(fd) == 0;
  if (!res || !closed) {
    std::error_code ec;
    std::filesystem::remove(target, ec);
    if (!res && res.error() == kZipLimitExceeded) over_budget.store(true);
    return kv::unexpected(res ? std::string("写入失败") : res.error());
  }
  return {};
}

std::string too_big_text(const ZipLimits& limits) {
  return fmt::format("ZIP 压缩包解压后超过 {} MB 的上限，疑似压缩炸弹，已停止解压",
                     limits.max_total_bytes / (1024 * 1024));
}

}  // namespace

std::uint64_t archive_fingerprint(const std::filesystem::path& path) {
  std::string bytes = decode_utf8_lossy(path.string());
  bytes.push_back(static_cast<char>(0xFF));
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec) {
    for (int i = 0; i < 8; ++i) {
      bytes.push_back(static_cast<char>((static_cast<std::uint64_t>(size) >> (8 * i)) & 0xFF));
    }
  }
  return siphash13(bytes);
}

namespace {

kv::expected<Board, IoError> load_archive(const std::filesystem::path& path,
                                          const std::shared_ptr<LoadProgress>& progress,
                                          bool extract_pads, const ZipLimits& limits,
                                          const LoadLimits& load_limits) {
  auto zip = ZipArchive::open(path);
  if (!zip) return kv::unexpected(std::move(zip).error());
  const std::size_t count = zip->entry_count();
  if (count > limits.max_entries) {
    return kv::unexpected(IoError{std::make_error_code(std::errc::file_too_large),
                                  fmt::format("ZIP 压缩包条目过多（{} 个，上限 {} 个），已拒绝解压",
                                              count, limits.max_entries)});
  }
  std::uint64_t declared = 0;
  for (std::size_t i = 0; i < count; ++i) declared += zip->entry_size(i).value_or(0);
  if (declared > limits.max_total_bytes) {
    return kv::unexpected(
        IoError{std::make_error_code(std::errc::file_too_large), too_big_text(limits)});
  }

  auto folder = make_extraction_folder(archive_fingerprint(path));
  if (!folder) return kv::unexpected(std::move(folder).error());

  // Which entries to write, decided in directory order; notes stay in that order.
  struct Job {
    std::size_t index;
    std::string name;
    std::filesystem::path target;
    std::uint64_t size = 0;  // declared uncompressed size
  };
  std::vector<Job> jobs;
  std::vector<std::optional<std::string>> entry_notes(count);
  std::set<std::filesystem::path> seen;
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<std::string> name = zip->entry_name(i);
    if (!name) {
      entry_notes[i] = fmt::format("ZIP 条目 {} 无法读取，已跳过", i);
      continue;
    }
    if (name->ends_with('/') || name->ends_with('\\')) {  // folder entry
      if (auto rel = safe_entry_path(*name)) {
        std::error_code ec;
        std::filesystem::create_directories(folder->dir / *rel, ec);
      }
      continue;
    }
    const std::optional<std::filesystem::path> rel = safe_entry_path(*name);
    if (!rel) {
      entry_notes[i] = fmt::format("ZIP 条目路径不安全，已跳过：{}", *name);
      continue;
    }
    if (!seen.insert(*rel).second) {
      entry_notes[i] = fmt::format("ZIP 条目重名，已跳过重复的一项：{}", *name);
      continue;
    }
    std::error_code ec;
    std::filesystem::create_directories((folder->dir / *rel).parent_path(), ec);
    jobs.push_back(Job{i, std::move(*name), folder->dir / *rel, zip->entry_size(i).value_or(0)});
  }

  // Entries are inflated in parallel, each worker through an archive handle of its own,
  // largest first so that no big entry starts last and keeps one core busy alone.
  std::stable_sort(jobs.begin(), jobs.end(),
                   [](const Job& a, const Job& b) { return a.size > b.size; });
  // Each file is sniffed and, when it is a Gerber file, parsed as soon as it is written, so
  // that parsing overlaps the unpacking of the large entries. The parses are charged to a
  // budget of their own: should it run out, the read-ahead is dropped and the folder load
  // reads every file afresh under the board's budget, as without it.
  std::vector<std::optional<detail::ReadAhead>> ahead(jobs.size());
  ObjectBudget ahead_budget(load_limits.max_board_objects);
  std::atomic<std::uint64_t> total{0};
  std::atomic<bool> over{false};
  tbb::enumerable_thread_specific<std::optional<ZipArchive>> handles;
  // The calling thread reads through the handle it opened already and starts at once;
  // opening an archive costs each further thread a while (the reader converts every entry's
  // time stamp under the C library's time-zone lock).
  const std::thread::id caller = std::this_thread::get_id();
  // Most of the parsing happens here, so the progress counts the entries; the folder load
  // then counts its listed files again, quickly, from what was read ahead.
  if (progress) {
    progress->total.store(jobs.size());
    progress->done.store(0);
    progress->stage.store(LoadStage::Parsing);
  }
  for_each_in_order(jobs.size(), [&](std::size_t k) {
    if (over.load()) return;
    const Job& job = jobs[k];
    const ZipArchive* reader = &*zip;
    if (std::this_thread::get_id() != caller) {
      std::optional<ZipArchive>& handle = handles.local();
      if (!handle) {
        auto opened = ZipArchive::open(path);
        if (!opened) {
          entry_notes[job.index] =
              fmt::format("ZIP 条目解压失败，已跳过：{}（{}）", job.name, opened.error().message);
          return;
        }
        handle = std::move(*opened);
      }
      reader = &*handle;
    }
    auto ok = extract_entry(*reader, job.index, job.target, limits, total, over);
    if (!ok && !over.load()) {
      entry_notes[job.index] =
          fmt::format("ZIP 条目解压失败，已跳过：{}（{}）", job.name, ok.error());
    }
    if (ok && !ahead_budget.exceeded.load()) {
      ahead[k] = detail::read_layer_file(job.target, &ahead_budget, load_limits.max_file_bytes);
    }
    if (progress) progress->done.fetch_add(1, std::memory_order_relaxed);
  });
  if (over.load()) {
    handles.clear();
    remove_extraction_folder(*folder);
    return kv::unexpected(
        IoError{std::make_error_code(std::errc::file_too_large), too_big_text(limits)});
  }
  handles.clear();
  std::vector<std::string> notes;
  for (auto& n : entry_notes) {
    if (n) notes.push_back(std::move(*n));
  }

  // Everything the board needs is read during the load: the folder goes with it, also when
  // the load fails. A crashed run leaves its folder to the clean-up of the next load.
  struct RemoveAfterLoad {
    ExtractionFolder& folder;
    const std::vector<Job>& jobs;
    ~RemoveAfterLoad() {
      // The written files first, several at a time (dropping their cached pages takes most
      // of the time), then the folders.
      try {
        for_each_in_order(jobs.size(), [&](std::size_t k) {
          std::error_code ec;
          std::filesystem::remove(jobs[k].target, ec);
        });
      } catch (...) {
      }
      remove_extraction_folder(folder);
    }
  } remove_after_load{*folder, jobs};
  detail::ReadAheadFiles read_ahead;
  if (!ahead_budget.exceeded.load()) {
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      if (ahead[k])
        read_ahead.emplace(detail::read_ahead_key(jobs[k].target), std::move(*ahead[k]));
    }
  }
  ahead.clear();
  auto board =
      detail::load_folder(folder->dir, progress, extract_pads, false, load_limits, &read_ahead);
  if (!board) return board;
  board->source_path = path;
  board->messages.insert(board->messages.end(), notes.begin(), notes.end());
  return board;
}

}  // namespace

kv::expected<Board, IoError> load_board(const std::filesystem::path& path,
                                        const std::shared_ptr<LoadProgress>& progress,
                                        bool extract_pads, const ZipLimits& limits,
                                        const LoadLimits& load_limits) {
  if (progress) progress->stage.store(LoadStage::Listing);
  if (!is_zip_path(path)) return load_board_from_folder(path, progress, extract_pads, load_limits);
  return guard_memory(
      [&] { return load_archive(path, progress, extract_pads, limits, load_limits); },
      [] { return kv::expected<Board, IoError>(kv::unexpected(detail::out_of_memory_error())); });
}

}  // namespace kv
