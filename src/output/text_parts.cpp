/*
 * Grows a text as an ordered list of strings and joins them into one string with a single
 * reservation.
 */
#include "output/text_parts.h"

namespace kv {

void TextParts::append_part(std::string part) {
  parts.push_back(std::move(part));
  // The push may move the vector's storage, so a reference from an earlier tail() must be fetched
  // again.
  parts.emplace_back();
}

std::string joined(std::span<const std::string> parts) {
  std::size_t size = 0;
  for (const std::string& p : parts) size += p.size();
  std::string all;
  all.reserve(size);
  for (const std::string& p : parts) all += p;
  return all;
}

}  // namespace kv
