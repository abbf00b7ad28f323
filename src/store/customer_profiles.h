#pragma once
// Customer process profiles: a named copy of the process parameters and the rule library,
// one JSON file per profile in "customers_vtwo" of the data directory.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"
#include "rules/stencil.h"
#include "store/json_read.h"
#include "store/json_write.h"

namespace kv {

struct CustomerProfile {
  std::string name;
  StencilSpec spec;
  std::vector<ApertureRule> rules;
  friend bool operator==(const CustomerProfile&, const CustomerProfile&) = default;
};

inline constexpr const char* kCustomerProfilesFolderName = "customers_vtwo";

std::filesystem::path customer_profiles_dir();
// Every ASCII character other than a letter, a digit, "_" or "-" becomes "_"; everything else
// (Chinese included) stays: "华南 A-01" -> "华南_A-01".
std::string sanitize_file_name(std::string_view name);
// customers_vtwo/{sanitised name}.json
std::filesystem::path customer_profile_path(std::string_view name);

// Writes the profile's file, creating the folder. Refused with an error text: a blank name,
// and a name whose file already holds a profile of another name ("A B", "A.B" and "A_B" share
// one file). A file there that is not a readable profile is renamed aside first.
kv::expected<void, std::string> save_customer_profile(const CustomerProfile& profile);

// A profile as found in the folder.
struct CustomerProfileFile {
  std::filesystem::path file;
  CustomerProfile profile;
};
// The profiles of the folder sorted by name (UTF-8 bytes; profiles of equal names in the
// order of their file names). Only files whose extension is exactly "json" count; files
// that cannot be read or are not a valid profile are left out (their names and reasons go
// to `skipped` when given). A missing folder gives an empty list.
std::vector<CustomerProfileFile> list_customer_profile_files(
    std::vector<std::string>* skipped = nullptr);
std::vector<CustomerProfile> load_customer_profiles();
// Removes every profile file holding this name; returns how many were removed. Error when
// none holds it or a file cannot be removed.
kv::expected<std::size_t, std::string> delete_customer_profile(std::string_view name);

kv::expected<std::string, std::string> customer_profile_to_json(const CustomerProfile& p);
kv::expected<CustomerProfile, std::string> customer_profile_from_json(std::string_view text);

}  // namespace kv
