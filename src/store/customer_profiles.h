#pragma once
// Customer process profiles: a named copy of the process parameters and the rule library,
// one JSON file per profile in "customers_vtwo" of the data directory.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/stencil.h"
#include "platform/expected.h"
#include "store/document_io.h"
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

// Writes the profile's file, creating the folder, under the lock of the profile folder.
// Refused with an error text: a blank name, and a name whose file already holds a profile of
// another name ("A B", "A.B" and "A_B" share one file). A file there that is not a readable
// profile (a profile without a name included) is renamed aside first.
kv::expected<void, std::string> save_customer_profile(const CustomerProfile& profile);

// A profile as found in the folder.
struct CustomerProfileFile {
  std::filesystem::path file;
  CustomerProfile profile;
};
// The profiles of the folder sorted by name (UTF-8 bytes; profiles of equal names in the
// order of their file names). Only files whose extension is exactly "json" count; files
// that cannot be read, are larger than kCustomerProfileMaxBytes or are not a valid profile
// (one without a name included) are left out (their names and reasons go to `skipped` when
// given). A missing folder gives an empty list. Temporary files of killed saves are removed.
std::vector<CustomerProfileFile> list_customer_profile_files(
    std::vector<std::string>* skipped = nullptr);
std::vector<CustomerProfile> load_customer_profiles();
// Removes every profile file holding this name, under the lock of the profile folder;
// returns how many were removed. Error when none holds it or a file cannot be removed.
kv::expected<std::size_t, std::string> delete_customer_profile(std::string_view name);

// The changes the application makes: each runs under the lock of the profile folder (another
// window may save or delete profiles at the same time) and makes `profiles` the folder's
// list afterwards, as load_customer_profiles gives it, also when the change is refused.
//
// The inspector's "save profile": save_customer_profile; the warning says when an unreadable
// file of that name was kept aside first.
kv::expected<StoreChange<>, std::string> save_customer_profile(
    std::vector<CustomerProfile>& profiles, const CustomerProfile& profile);
// Deleting a profile: delete_customer_profile; the result is how many files were removed.
kv::expected<StoreChange<std::size_t>, std::string> delete_customer_profile(
    std::vector<CustomerProfile>& profiles, std::string_view name);

kv::expected<std::string, std::string> customer_profile_to_json(const CustomerProfile& p);
// A profile whose name is missing or blank is not a profile: "客户方案没有名称".
kv::expected<CustomerProfile, std::string> customer_profile_from_json(std::string_view text);

}  // namespace kv
