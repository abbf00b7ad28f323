/*
 * Copies pad records one by one, in order, into a list reserved up front.
 */
#include "app/pad_lists.h"

namespace kv {

std::vector<PadRecord> clone_pad_list(const std::vector<PadRecord>& pads) {
  std::vector<PadRecord> out;
  out.reserve(pads.size());
  for (const PadRecord& p : pads) out.push_back(clone_pad_record(p));
  return out;
}

}  // namespace kv
