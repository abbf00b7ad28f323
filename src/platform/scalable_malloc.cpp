// Linked into the programs that allocate through oneTBB's scalable allocator (see
// kv_use_scalable_malloc). A loaded board keeps its objects in a few dozen blocks of 1–12 MB.
// The allocator hands a freed block straight back to the system unless it has seen one of its
// size asked for again, so the first board freed in a process paid for unmapping every page of
// its largest object arrays (several ms, the unmapping threads waiting for one another) and
// the next load for faulting them in again. Freed blocks of 8 MiB and more (the least the
// allocator takes as huge; smaller ones stay under its own policy) are kept for reuse
// instead, and the largest lists take such a block from the start (kept_blocks.h).
// TBB_MALLOC_SET_HUGE_SIZE_THRESHOLD in the environment still decides when set.
#include <cstdlib>

#include <tbb/scalable_allocator.h>

#include "platform/kept_blocks.h"

namespace {

const bool kept_blocks_set = [] {
  if (std::getenv("TBB_MALLOC_SET_HUGE_SIZE_THRESHOLD") != nullptr) return false;
  return scalable_allocation_mode(TBBMALLOC_SET_HUGE_SIZE_THRESHOLD,
                                  static_cast<long>(kv::kKeptBlockBytes)) == TBBMALLOC_OK;
}();

}  // namespace
