#include "store/customer_profiles.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/text.h"
#include "store/data_dir.h"
#include "store/document_io.h"
#include "store/stencil_json.h"

namespace kv {
namespace {

constexpr JsonField kProfileFields[] = {{"name"}, {"spec"}, {"rules"}};

bool read_profile(JsonReader& r, JsonRef n, CustomerProfile& p) {
  p = CustomerProfile{};
  return read_record(r, n, "struct CustomerProfile", kProfileFields, [&](std::size_t f, JsonRef v) {
    switch (f) {
      case 0: return read_string(r, v, p.name);
      case 1: return read_stencil_spec(r, v, p.spec);
      default: return read_rule_list(r, v, p.rules);
    }
  });
}

bool is_profile_file_name(const std::filesystem::path& file) {
  const std::string name = file_name_text(file);
  const auto ext = file_extension(name);
  return ext && *ext == "json";
}

}  // namespace

std::filesystem::path customer_profiles_dir() { return data_dir() / kCustomerProfilesFolderName; }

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
  w.begin_object();
  w.field("name", p.name);
  w.key("spec");
  write_stencil_spec(w, p.spec);
  w.key("rules");
  write_rule_list(w, p.rules);
  w.end_object();
  return std::move(w).finish();
}

kv::expected<CustomerProfile, std::string> customer_profile_from_json(std::string_view text) {
  return read_json_text<CustomerProfile>(text, read_profile);
}

kv::expected<void, std::string> save_customer_profile(const CustomerProfile& profile) {
  if (trim(profile.name).empty()) return kv::unexpected(std::string("客户方案名称不能为空"));
  auto text = customer_profile_to_json(profile);
  if (!text) return kv::unexpected(text.error());

  const auto path = customer_profile_path(profile.name);
  if (!file_missing(path)) {
    auto existing = read_text_document(path);
    auto other = existing ? customer_profile_from_json(*existing)
                          : kv::expected<CustomerProfile, std::string>(kv::unexpected(existing.error()));
    if (other && other->name != profile.name) {
      return kv::unexpected(fmt::format(
          "客户方案“{}”与已有方案“{}”会保存到同一个文件“{}”，请换一个名称", profile.name,
          other->name, path_text(path.filename())));
    }
    if (!other) {
      // Not a profile we could read: keep it rather than overwrite it.
      auto aside = keep_bad_file_aside(path);
      if (!aside) {
        return kv::unexpected(fmt::format("文件“{}”无法读取，也无法改名保存（{}），未覆盖它",
                                          path_text(path), aside.error()));
      }
    }
  }
  return save_document(path, text, /*make_folder=*/true);
}

std::vector<CustomerProfileFile> list_customer_profile_files(std::vector<std::string>* skipped) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  std::filesystem::directory_iterator it(customer_profiles_dir(), ec);
  if (ec) return {};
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
    auto text = read_text_document(file);
    auto profile = text ? customer_profile_from_json(*text)
                        : kv::expected<CustomerProfile, std::string>(kv::unexpected(text.error()));
    if (!profile) {
      if (skipped) skipped->push_back(fmt::format("{}: {}", path_text(file.filename()), profile.error()));
      continue;
    }
    out.push_back({file, std::move(*profile)});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.profile.name < b.profile.name;  // byte order; a prefix comes first
  });
  return out;
}

std::vector<CustomerProfile> load_customer_profiles() {
  std::vector<CustomerProfile> out;
  for (auto& f : list_customer_profile_files()) out.push_back(std::move(f.profile));
  return out;
}

kv::expected<std::size_t, std::string> delete_customer_profile(std::string_view name) {
  std::size_t removed = 0;
  for (const auto& f : list_customer_profile_files()) {
    if (f.profile.name != name) continue;
    std::error_code ec;
    std::filesystem::remove(f.file, ec);
    if (ec) {
      return kv::unexpected(fmt::format("无法删除客户方案文件“{}”：{}", path_text(f.file), ec.message()));
    }
    ++removed;
  }
  if (removed == 0) return kv::unexpected(fmt::format("未找到客户方案“{}”", name));
  return removed;
}

}  // namespace kv
