// Reads arbitrary bytes as every document of the data directory. Nothing may crash, and a
// document that reads must write and read back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/customer_profiles.h"
#include "store/experience_file.h"
#include "store/layer_colours.h"
#include "store/project.h"
#include "store/recent_folders.h"
#include "store/ui_prefs.h"

namespace {

// What the writer keeps of a value: all of it, unless a document writes only part by design.
template <class T>
T all_of(T value) {
  return value;
}

// The recent list writes its first ten entries; a hand-edited file may hold more.
kv::RecentFolders first_ten(kv::RecentFolders list) {
  if (list.size() > kv::kMaxRecentFolders) list.resize(kv::kMaxRecentFolders);
  return list;
}

template <class T, class Write, class Read, class Stored = T (*)(T)>
void round_trip(std::string_view text, Write write, Read read, Stored stored = all_of<T>) {
  auto value = read(text);
  if (!value) return;
  auto again = write(*value);
  if (!again) std::abort();  // everything read is finite, so it must be writable
  auto back = read(*again);
  if (!back || !(*back == stored(*value))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace kv;
  round_trip<StencilProject>(text, project_to_json, project_from_json);
  round_trip<std::vector<ExperienceEntry>>(text, experience_library_to_json,
                                           experience_library_from_json);
  round_trip<CustomerProfile>(text, customer_profile_to_json, customer_profile_from_json);
  round_trip<UiPrefs>(text, ui_prefs_to_json, ui_prefs_from_json);
  round_trip<LayerColourMap>(text, layer_colours_to_json, layer_colours_from_json);
  round_trip<RecentFolders>(text, recent_folders_to_json, recent_folders_from_json, first_ten);
  return 0;
}
