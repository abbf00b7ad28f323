/*
 * Stores each customer profile as a JSON file in one folder and reads, lists and deletes them.
 * Saving and deleting hold a lock on the whole folder, since different names can map to the same
 * file and a delete has to look through all readable profiles. File names come from sanitized
 * profile names, but the name inside the file is what identifies a profile. The overloads that
 * take a list reload it from disk after the operation, whether it succeeded or not.
 */
#include "store/customer_profiles.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/atomic_file.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "store/data_dir.h"
#include "store/document_io.h"
#include "store/json_fields.h"
#include "store/stencil_json.h"

namespace kv {
namespace {

using Profile = CustomerProfile;
// One table serves both writing and reading, so a field added here takes part in both. The quoted
// names are the keys in the stored files; changing one affects profiles already on disk.
constexpr RecordField<Profile> kProfileFields[] = {
    json_field<&Profile::name>("name"),
    json_field_with<&Profile::spec, write_stencil_spec, read_stencil_spec>("spec"),
    json_field_with<&Profile::rules, write_rule_list, read_rule_list>("rules"),
};

bool read_profile(JsonReader& r, JsonRef n, CustomerProfile& p) {
  return read_fields(r, n, "struct CustomerProfile", kProfileFields, p);
}

bool is_profile_file_name(const std::filesystem::path& file) {
  const std::string name = file_name_text(file);
  const auto ext = file_extension(name);
  return ext && *ext == "json";
}

}  // namespace

std::filesystem::path customer_profiles_dir() { return data_dir() / kCustomerProfilesFolderName; }

// Bytes from 0x80 up pass unchanged, so UTF-8 characters stay whole. Dots and separators become
// underscores: "../x" turns into "___x" and stays a plain file name. The mapping is not unique, as
// "A/B" and "A_B" both give "A_B"; save_locked deals with that.
std::string sanitize_file_name(std::string_view name) {
  std::string out(name);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) continue;
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    if (!keep) ch = '_';
  }
  return out;
}

std::filesystem::path customer_profile_path(std::string_view name) {
  return customer_profiles_dir() / fmt::format("{}.json", sanitize_file_name(name));
}

kv::expected<std::string, std::string> customer_profile_to_json(const CustomerProfile& p) {
  JsonWriter w;
  write_fields(w, p, kProfileFields);
  return std::move(w).finish();
}

kv::expected<CustomerProfile, std::string> customer_profile_from_json(std::string_view text) {
  auto p = read_json_text<CustomerProfile>(text, read_profile);
  // Trimming is just for the test; the name itself is kept with its spaces. A parse error passes
  // through as it is.
  if (p && trim(p->name).empty()) return kv::unexpected(std::string("客户方案没有名称"));
  return p;
}

namespace {

constexpr std::string_view kFolderWhat = "客户方案文件夹";

kv::expected<CustomerProfile, std::string> read_profile_file(const std::filesystem::path& file) {
  auto text = read_text_document(file, kCustomerProfileMaxBytes);
  if (!text) return kv::unexpected(std::move(text.error()));
  return customer_profile_from_json(*text);
}

// The lock of the whole folder: a save looks at the file another name may share, a delete at
// every file.
kv::expected<FileLock, std::string> lock_profiles() {
  const auto dir = customer_profiles_dir();
  // The folder has to exist before it can be locked. The name "x" merely forms a path inside it;
  // no such file is written here. The caller must keep the returned lock alive for as long as it
  // works on the folder.
  if (auto folder = make_document_folder(dir / "x"); !folder) return kv::unexpected(folder.error());
  return lock_document(dir, kFolderWhat);
}

// The name check and the conversion to text come before the lock, so a profile that fails either
// leaves the disk untouched.
kv::expected<void, std::string> save_locked(const CustomerProfile& profile, std::string* warning) {
  if (trim(profile.name).empty()) return kv::unexpected(std::string("客户方案名称不能为空"));
  auto text = customer_profile_to_json(profile);
  if (!text) return kv::unexpected(text.error());
  auto lock = lock_profiles();
  if (!lock) return kv::unexpected(std::move(lock.error()));

  const auto path = customer_profile_path(profile.name);
  if (!file_missing(path)) {
    auto other = read_profile_file(path);
    // The same name means an update and is overwritten. A different one means two names were
    // sanitized to one file, for example "A/B" over a stored "A_B", and saving would destroy the
    // other profile.
    if (other && other->name != profile.name) {
      return kv::unexpected(
          fmt::format("客户方案“{}”与已有方案“{}”会保存到同一个文件“{}”，请换一个名称",
                      profile.name, other->name, path_text(path.filename())));
    }
    if (!other) {
      // Not a profile we could read: keep it rather than overwrite it.
      auto aside = keep_bad_file_aside(path);
      if (!aside) {
        return kv::unexpected(fmt::format("文件“{}”无法读取，也无法改名保存（{}），未覆盖它",
                                          path_text(path), aside.error()));
      }
      // The overload without a list passes null, so there the renaming goes unreported.
      if (warning) {
        *warning = fmt::format("客户方案文件“{}”无法读取（{}），已改名保存为“{}”", path_text(path),
                               other.error(), path_text(aside->filename()));
      }
    }
  }
  // The lock is released after this write has finished, so another save that takes the lock cannot
  // slip in between the check above and the replacement.
  return write_file_atomic(path, *text);
}

kv::expected<std::size_t, std::string> delete_locked(std::string_view name) {
  auto lock = lock_profiles();
  if (!lock) return kv::unexpected(std::move(lock.error()));
  std::size_t removed = 0;
  // The listing is complete before the first removal, so deleting does not disturb a directory
  // scan. Files are matched by the stored name, exactly and without trimming, and several may
  // carry it. Unreadable files are not listed and so stay.
  for (const auto& f : list_customer_profile_files()) {
    if (f.profile.name != name) continue;
    std::error_code ec;
    std::filesystem::remove(f.file, ec);
    if (ec) {
      // Stops at the first failure; files removed before it stay removed.
      return kv::unexpected(
          fmt::format("无法删除客户方案文件“{}”：{}", path_text(f.file), ec.message()));
    }
    ++removed;
  }
  if (removed == 0) return kv::unexpected(fmt::format("未找到客户方案“{}”", name));
  return removed;
}

}  // namespace

kv::expected<void, std::string> save_customer_profile(const CustomerProfile& profile) {
  return save_locked(profile, nullptr);
}

kv::expected<StoreChange<>, std::string> save_customer_profile(
    std::vector<CustomerProfile>& profiles, const CustomerProfile& profile) {
  std::string warning;
  auto saved = save_locked(profile, &warning);
  // Reloaded before the result is checked, so the caller's list reflects the disk even when the
  // save was refused.
  profiles = load_customer_profiles();
  if (!saved) return kv::unexpected(std::move(saved.error()));
  return StoreChange<>{{}, std::move(warning)};
}

kv::expected<StoreChange<std::size_t>, std::string> delete_customer_profile(
    std::vector<CustomerProfile>& profiles, std::string_view name) {
  auto removed = delete_locked(name);
  // A failed delete may already have removed some files, so the list is refreshed in that case
  // too.
  profiles = load_customer_profiles();
  if (!removed) return kv::unexpected(std::move(removed.error()));
  return StoreChange<std::size_t>{*removed, {}};
}

std::vector<CustomerProfileFile> list_customer_profile_files(std::vector<std::string>* skipped) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  const auto dir = customer_profiles_dir();
  // What killed saves left; not while another window may be saving.
  if (FileLock lock = FileLock::try_acquire(document_lock_path(dir)); lock.held()) {
    remove_stale_temp_files_in(dir, [](std::string_view name) {
      const auto ext = file_extension(name);
      return ext && *ext == "json";
    });
  }
  // A folder that cannot be opened, such as one not created yet, gives an empty list rather than
  // an error.
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return {};
  // increment with an error code is used because the plain ++ would throw. An error ends the scan
  // but keeps the files found so far.
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (is_profile_file_name(it->path())) files.push_back(it->path());
  }
  // A stable listing order: by file name bytes.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.filename().native() < b.filename().native();
  });
  std::vector<CustomerProfileFile> out;
  for (const auto& file : files) {
    auto profile = read_profile_file(file);
    // One unreadable file does not hide the rest; its name and reason go to skipped when the
    // caller passed a list.
    if (!profile) {
      if (skipped)
        skipped->push_back(fmt::format("{}: {}", path_text(file.filename()), profile.error()));
      continue;
    }
    out.push_back({file, std::move(*profile)});
  }
  // Stable, so profiles with the same name keep the file name order from the sort above.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.profile.name < b.profile.name;  // byte order; a prefix comes first
  });
  return out;
}

// Drops the file paths; unreadable files are left out without a report.
std::vector<CustomerProfile> load_customer_profiles() {
  std::vector<CustomerProfile> out;
  for (auto& f : list_customer_profile_files()) out.push_back(std::move(f.profile));
  return out;
}

// For callers without a list in memory; nothing is reloaded.
kv::expected<std::size_t, std::string> delete_customer_profile(std::string_view name) {
  return delete_locked(name);
}

}  // namespace kv
