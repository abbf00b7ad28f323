/*
 * Gives a layer a text key and keeps a map from such keys to three-byte colours as one JSON object
 * in the data directory. Loading, changing and saving pass the same path and the same kDocument,
 * which carries the two conversions between map and text, to the shared store functions. A change
 * edits one key through a callback, while a save hands over the whole map.
 */
#include "store/layer_colours.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "platform/fs.h"
#include "store/data_dir.h"
#include "store/json_enums.h"
#include "store/json_read.h"
#include "store/json_write.h"

namespace kv {
namespace {

// The inner-layer number from the file's extension.
std::uint64_t inner_layer_number(const std::filesystem::path& file) {
  // A name that is not UTF-8 gives no text, hence no extension.
  const std::string name = file_name_text(file);
  const auto extension = file_extension(name);
  if (!extension) return 1;
  const std::string_view ext = *extension;
  // The number runs from the first digit to the end of the extension: "g10" gives 10, while "g2a"
  // has a letter after the digits and gives 1, as do "gbr" and a number too large for 64 bits.
  const auto first_digit = ext.find_first_of("0123456789");
  if (first_digit == std::string_view::npos) return 1;
  const std::string_view digits = ext.substr(first_digit);
  std::uint64_t n = 0;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (res.ec != std::errc{} || res.ptr != digits.data() + digits.size()) return 1;
  return n;
}

bool read_colours(JsonReader& r, JsonRef n, LayerColourMap& out) {
  if (!expect_object(r, n)) return false;
  out.clear();
  return for_each_member(r, n, [&](JsonRef, std::string_view key, JsonRef v) {
    if (!expect_array(r, v)) return false;
    Rgb c{};
    const std::uint32_t count = r.size(v);
    if (!for_each_element(r, v, [&](JsonRef e, std::size_t i) {
          // The bound is tested before c[i] is touched, so a fourth value fails instead of being
          // stored out of range.
          if (i >= 3) return r.fail(e, "trailing characters");
          return read_u8(r, e, c[i]);
        })) {
      return false;
    }
    if (count < 3) {
      return r.fail(r.close(v),
                    fmt::format("invalid length {}, expected an array of length 3", count));
    }
    // A repeated key is accepted and its last colour wins, unlike a repeated field in read_record,
    // which fails.
    out.insert_or_assign(std::string(key), c);
    return true;
  });
}

}  // namespace

std::string layer_colour_key(LayerKind kind, LayerSide side, const std::filesystem::path& file) {
  // Only inner copper carries a number. Other files of the same kind and side share one key, and
  // so do inner copper files whose number falls back to 1.
  if (kind == LayerKind::Copper && side == LayerSide::Inner) {
    return fmt::format("Copper:Inner:L{}", inner_layer_number(file));
  }
  return fmt::format("{}:{}", stored_name(kLayerKindNames, kind),
                     stored_name(kLayerSideNames, side));
}

std::filesystem::path layer_colours_path() { return data_dir() / kLayerColoursFileName; }

kv::expected<std::string, std::string> layer_colours_to_json(const LayerColourMap& colours) {
  // Sorting pointers gives equal maps the same text whatever order the map iterates in, without
  // copying entries. The order is by characters, so "Copper:Inner:L10" comes before
  // "Copper:Inner:L2".
  std::vector<const LayerColourMap::value_type*> entries;
  entries.reserve(colours.size());
  for (const auto& e : colours) entries.push_back(&e);
  std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
  JsonWriter w;
  w.begin_object();
  for (const auto* e : entries) {
    w.key(e->first);
    w.begin_array();
    for (std::uint8_t c : e->second) w.integer(c);
    w.end_array();
  }
  w.end_object();
  return std::move(w).finish();
}

kv::expected<LayerColourMap, std::string> layer_colours_from_json(std::string_view text) {
  return read_json_text<LayerColourMap>(text, read_colours);
}

namespace {

const StoreDocument<LayerColourMap> kDocument{"图层颜色文件", kSettingsDocumentMaxBytes,
                                              layer_colours_from_json, layer_colours_to_json};

}  // namespace

StoreLoad<LayerColourMap> load_layer_colours() {
  return load_store_document(layer_colours_path(), kDocument);
}

kv::expected<StoreChange<>, std::string> change_layer_colour(LayerColourMap& colours,
                                                             std::string_view key,
                                                             std::optional<Rgb> colour) {
  return change_store_document(layer_colours_path(), kDocument, colours,
                               [&](LayerColourMap& current) {
                                 // The edit works on the map passed in, not on `colours` by name.
                                 // No colour means removal, and erasing an absent key changes
                                 // nothing.
                                 if (colour) {
                                   current.insert_or_assign(std::string(key), *colour);
                                 } else {
                                   current.erase(std::string(key));
                                 }
                               });
}

kv::expected<void, std::string> save_layer_colours(const LayerColourMap& colours) {
  return replace_store_document(layer_colours_path(), kDocument, colours);
}

}  // namespace kv
