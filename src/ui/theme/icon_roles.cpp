/*
 * Stores the built-in icon role table and encodes single code points as UTF-8 text.
 */
#include "ui/theme/icon_roles.h"

namespace kv::ui {
namespace {

constexpr IconRole kRoles[] = {
#include "icon_roles_table.inc"
};

}  // namespace

std::span<const IconRole> icon_roles() { return kRoles; }

// The number of bytes follows from the size of the code point. U+E136 takes the three-byte branch:
// 0xE0 | 0xE gives 0xEE, then the two lower groups of six bits give 0x84 and 0xB6.
std::string utf8_of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

}  // namespace kv::ui
