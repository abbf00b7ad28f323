#pragma once
// Reading and writing the documents of the data directory and the user's files.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/expected.h"

namespace kv {

// A store document as loaded: its value (the defaults when the file was missing or bad)
// and, when the file was there but could not be used, a warning for the user. The bad file
// has then been renamed aside ("{name}.bad-{YYYYMMDD-HHMMSS}") so that the next save
// cannot overwrite it.
template <class T>
struct StoreLoad {
  T value{};
  std::string warning;  // empty when the file was fine or missing
};

// The text of a path; parts that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& p);

// Reads a text document: the bytes, which must be valid UTF-8. Errors are the system's
// text or "文件“{}”不是有效的 UTF-8 文本".
kv::expected<std::string, std::string> read_text_document(const std::filesystem::path& path);

// Renames the file aside as "{name}.bad-{YYYYMMDD-HHMMSS}" (a counter is added when that
// exists); returns the new path.
kv::expected<std::filesystem::path, std::string> keep_bad_file_aside(
    const std::filesystem::path& path);

// Loads a store document with parse(text) -> expected<T, error text>. A missing file gives
// the defaults silently; an unreadable or unparsable one is kept aside and gives the defaults
// with a warning naming `what` (the document's Chinese name), the reason and the new name.
template <class T, class Parse>
StoreLoad<T> load_store_document(const std::filesystem::path& path, std::string_view what,
                                 Parse&& parse);

// The warning of a document that could not be used (see load_store_document).
std::string bad_document_warning(const std::filesystem::path& path, std::string_view what,
                                 const std::string& reason);

// Writes a document text (or passes on the serialiser's error): creates the folder when
// `make_folder` is set, then replaces the file atomically.
kv::expected<void, std::string> save_document(const std::filesystem::path& path,
                                              const kv::expected<std::string, std::string>& text,
                                              bool make_folder);

// Whether nothing exists at the path (a failed check counts as something being there, so
// that nothing is given up on a guess).
bool file_missing(const std::filesystem::path& path);

template <class T, class Parse>
StoreLoad<T> load_store_document(const std::filesystem::path& path, std::string_view what,
                                 Parse&& parse) {
  StoreLoad<T> out;
  if (file_missing(path)) return out;
  auto text = read_text_document(path);
  std::string reason;
  if (text) {
    auto value = parse(std::string_view(*text));
    if (value) {
      using std::swap;
      swap(out.value, *value);
      return out;
    }
    reason = std::move(value.error());
  } else {
    reason = std::move(text.error());
  }
  out.warning = bad_document_warning(path, what, reason);
  return out;
}

}  // namespace kv
