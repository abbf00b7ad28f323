#pragma once
// Reading and writing the documents of the data directory and the user's files.
//
// Several windows of the program (separate processes) share one data directory. A document
// of the data directory is therefore never written from a copy a window loaded earlier:
// every change is applied to the file's current contents under an exclusive lock of that
// document (lock -> read the file -> apply the change -> write atomically -> unlock), and the
// caller's copy becomes the result. The lock is the file ".{document name}.lock" beside the
// document; it is left in place, as removing it could let two writers in at once.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/atomic_file.h"
#include "platform/expected.h"
#include "platform/fs.h"

namespace kv {

// The largest file of each kind that is read; a larger one is refused before it is read, with
// a message naming both sizes. Real documents stay far below: preferences, colours and the
// recent list are a few KiB, a profile tens of KiB, a library of 10,000 entries with 32-point
// outlines 29 MiB, and a project with 10,000 pads of 32-point manual outlines 27 MB.
inline constexpr std::uint64_t kMiB = 1024 * 1024;
inline constexpr std::uint64_t kSettingsDocumentMaxBytes =
    1 * kMiB;  // preferences, colours, recent list
inline constexpr std::uint64_t kCustomerProfileMaxBytes = 16 * kMiB;
inline constexpr std::uint64_t kExperienceLibraryMaxBytes = 64 * kMiB;  // also exports and imports
inline constexpr std::uint64_t kProjectMaxBytes = 256 * kMiB;

// How long a change waits while another window changes the same document. A change holds the
// lock for milliseconds (a full 64 MiB library well under a second), so only a window that is
// stopped or hung while it holds the lock makes the wait run out.
inline constexpr std::chrono::milliseconds kDocumentLockTimeout{5000};
// A load reads without the lock when it does not get it this soon (saves replace files in one
// step, so what it reads is whole); it then only leaves a bad file where it is, for the next
// change to keep aside. So start-up never waits long behind a hung window.
inline constexpr std::chrono::milliseconds kDocumentLoadLockWait{250};

// A store document as loaded: its value (the defaults when the file was missing or bad)
// and, when the file was there but could not be used, a warning for the user. The bad file
// has then been renamed aside ("{name}.bad-{YYYYMMDD-HHMMSS}") so that no later write can
// overwrite it.
template <class T>
struct StoreLoad {
  T value{};
  std::string warning;  // empty when the file was fine or missing
};

// What a successful change reports: what the change itself returned (a count, for example)
// and, when the file held something unusable, the warning saying it was kept aside (as on
// load) before the change was applied to the defaults.
template <class R = std::monostate>
struct StoreChange {
  R result{};
  std::string warning;
};

// How one kind of document is read and written.
template <class T>
struct StoreDocument {
  std::string_view what;    // the document's name in messages, e.g. "经验库文件"
  std::uint64_t max_bytes;  // larger files are refused unread
  kv::expected<T, std::string> (*parse)(std::string_view text);
  kv::expected<std::string, std::string> (*write)(const T& value);
};

// The text of a path; parts that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& p);

// Reads a text document of at most `max_bytes`: the bytes, which must be valid UTF-8. Only a
// regular file (or a link to one) is read, never waiting on a pipe. Errors are the system's
// text, the refusals of read_regular_file, or "文件“{}”不是有效的 UTF-8 文本".
kv::expected<std::string, std::string> read_text_document(const std::filesystem::path& path,
                                                          std::uint64_t max_bytes);

// Renames the file aside as "{name}.bad-{YYYYMMDD-HHMMSS}" (a counter is added when that
// exists); returns the new path.
kv::expected<std::filesystem::path, std::string> keep_bad_file_aside(
    const std::filesystem::path& path);

// Whether nothing exists at the path (a failed check counts as something being there, so
// that nothing is given up on a guess).
bool file_missing(const std::filesystem::path& path);

// The lock file of a document: ".{name}.lock" in its folder.
std::filesystem::path document_lock_path(const std::filesystem::path& path);
// Takes the document's lock, waiting up to `timeout`. The error names the document:
// "{what}“{path}”正被另一个窗口修改，…" or "无法锁定{what}“{path}”：{reason}".
// Without `create` a missing lock file is an error (nothing is created).
kv::expected<FileLock, std::string> lock_document(
    const std::filesystem::path& path, std::string_view what,
    std::chrono::milliseconds timeout = kDocumentLockTimeout, bool create = true);

// Loads a store document. A missing file gives the defaults silently; an unreadable or
// unparsable one is kept aside and gives the defaults with a warning naming `doc.what`, the
// reason and the new name. Stale temporary files of killed saves are removed.
template <class T>
StoreLoad<T> load_store_document(const std::filesystem::path& path, const StoreDocument<T>& doc);

// Changes a store document as one step under its lock: creates its folder, reads the file's
// current contents (the defaults when it is missing; a bad file is kept aside first, as on
// load, and a file that can be neither read nor kept aside is never overwritten), calls
// `change(current)`, writes the result atomically when its bytes differ from the file's,
// and makes `value` the result. `change` returns nothing or kv::expected<R, std::string>;
// its error stops the change without writing. On every error nothing is written and `value`
// becomes the change applied to the freshest contents known (the file's, when they could be
// read, else `value` itself), so that the caller still shows what the user did.
namespace detail {
template <class T, class Change>
struct ChangeTraits;
}  // namespace detail
template <class T, class Change>
auto change_store_document(const std::filesystem::path& path, const StoreDocument<T>& doc, T& value,
                           Change&& change) -> typename detail::ChangeTraits<T, Change>::Out;

// Replaces a store document with `value` (under its lock; a bad file there is kept aside).
template <class T>
kv::expected<void, std::string> replace_store_document(const std::filesystem::path& path,
                                                       const StoreDocument<T>& doc, const T& value);

// Writes a document text (or passes on the serialiser's error) to a file outside the data
// directory: creates the folder when `make_folder` is set, then replaces the file atomically.
kv::expected<void, std::string> save_document(const std::filesystem::path& path,
                                              const kv::expected<std::string, std::string>& text,
                                              bool make_folder);

// Creates the folder of a document; "无法创建文件夹“{}”：{}".
kv::expected<void, std::string> make_document_folder(const std::filesystem::path& path);

namespace detail {

// The warning of a document that was kept aside (or could not be).
std::string kept_aside_warning(const std::filesystem::path& path, std::string_view what,
                               const std::string& reason,
                               const kv::expected<std::filesystem::path, std::string>& aside);
// The refusal of a change whose bad file could not be kept aside.
std::string not_overwritten_error(const std::filesystem::path& path, std::string_view what,
                                  const std::string& reason, const std::string& aside_error);
// Removes stale temporary files of the document (and of the file a link there points to).
void remove_document_temp_files(const std::filesystem::path& path);

// The file's usable contents; `reason` says why a file that is there cannot be used.
template <class T>
struct CurrentDocument {
  std::optional<T> value;  // set when the file was read and parsed
  std::string text;        // its bytes then
  std::string reason;      // set when the file is there but cannot be used
};

template <class T>
CurrentDocument<T> read_current(const std::filesystem::path& path, const StoreDocument<T>& doc) {
  CurrentDocument<T> out;
  if (file_missing(path)) return out;
  auto text = read_text_document(path, doc.max_bytes);
  if (!text) {
    out.reason = std::move(text.error());
    return out;
  }
  auto value = doc.parse(std::string_view(*text));
  if (!value) {
    out.reason = std::move(value.error());
    return out;
  }
  out.value = std::move(*value);
  out.text = std::move(*text);
  return out;
}

template <class T, class Change>
struct ChangeTraits {
  using Returned = std::invoke_result_t<std::remove_reference_t<Change>&, T&>;
  static constexpr bool kVoid = std::is_void_v<Returned>;
  // What a successful change gives: std::monostate for a change that returns nothing.
  using Value =
      typename std::conditional_t<kVoid,
                                  std::type_identity<kv::expected<std::monostate, std::string>>,
                                  std::type_identity<Returned>>::type::value_type;
  using Out = kv::expected<StoreChange<Value>, std::string>;
};

// Calls the change; a change that returns nothing succeeds with std::monostate.
template <class T, class Change>
auto apply_change(Change& change, T& value) {
  using Traits = ChangeTraits<T, Change>;
  if constexpr (Traits::kVoid) {
    change(value);
    return kv::expected<std::monostate, std::string>{};
  } else {
    return change(value);
  }
}

}  // namespace detail

template <class T>
StoreLoad<T> load_store_document(const std::filesystem::path& path, const StoreDocument<T>& doc) {
  StoreLoad<T> out;
  // A load writes nothing unless it keeps a bad file aside: it takes the lock only when a
  // lock file is there (saves leave one), and creates one only for renaming a bad file.
  // Without the lock (a read-only folder, a window that holds it too long) the file is still
  // read; only keeping a bad file aside waits for a change that holds the lock.
  auto lock = lock_document(path, doc.what, kDocumentLoadLockWait, /*create=*/false);
  if (lock) detail::remove_document_temp_files(path);
  auto current = detail::read_current(path, doc);
  if (!lock && !current.value && !current.reason.empty() &&
      file_missing(document_lock_path(path))) {
    lock = lock_document(path, doc.what, kDocumentLoadLockWait);
    if (lock) current = detail::read_current(path, doc);  // as it is now, under the lock
  }
  if (current.value) {
    using std::swap;
    swap(out.value, *current.value);
    return out;
  }
  if (current.reason.empty()) return out;  // missing
  if (lock) {
    out.warning =
        detail::kept_aside_warning(path, doc.what, current.reason, keep_bad_file_aside(path));
  } else {
    out.warning = detail::kept_aside_warning(path, doc.what, current.reason,
                                             kv::unexpected(std::move(lock.error())));
  }
  return out;
}

template <class T, class Change>
auto change_store_document(const std::filesystem::path& path, const StoreDocument<T>& doc, T& value,
                           Change&& change) -> typename detail::ChangeTraits<T, Change>::Out {
  using Traits = detail::ChangeTraits<T, Change>;
  using Out = typename Traits::Out;
  // The change is still shown when it cannot be saved.
  const auto fail_on = [&](T& base, std::string error) -> Out {
    (void)detail::apply_change(change, base);
    if (&base != &value) value = std::move(base);
    return kv::unexpected(std::move(error));
  };
  if (auto folder = make_document_folder(path); !folder) return fail_on(value, folder.error());
  auto lock = lock_document(path, doc.what);
  if (!lock) return fail_on(value, std::move(lock.error()));
  detail::remove_document_temp_files(path);

  auto current = detail::read_current(path, doc);
  T next{};
  std::string warning;
  if (current.value) {
    next = std::move(*current.value);
  } else if (!current.reason.empty()) {
    auto aside = keep_bad_file_aside(path);
    if (!aside) {
      return fail_on(value,
                     detail::not_overwritten_error(path, doc.what, current.reason, aside.error()));
    }
    warning = detail::kept_aside_warning(path, doc.what, current.reason, aside);
  }
  auto result = detail::apply_change(change, next);
  if (!result) {
    value = std::move(next);
    return kv::unexpected(std::move(result.error()));
  }
  auto bytes = doc.write(next);
  if (!bytes) {
    value = std::move(next);
    return kv::unexpected(std::move(bytes.error()));
  }
  // Nothing to write when the file holds these bytes already.
  if (!current.value || current.text != *bytes) {
    if (auto written = write_file_atomic(path, *bytes); !written) {
      value = std::move(next);
      return kv::unexpected(std::move(written.error()));
    }
  }
  value = std::move(next);
  return Out(StoreChange<typename Traits::Value>{std::move(*result), std::move(warning)});
}

template <class T>
kv::expected<void, std::string> replace_store_document(const std::filesystem::path& path,
                                                       const StoreDocument<T>& doc,
                                                       const T& value) {
  T copy = value;
  auto r = change_store_document(path, doc, copy, [&](T& current) { current = value; });
  if (!r) return kv::unexpected(std::move(r.error()));
  return {};
}

}  // namespace kv
