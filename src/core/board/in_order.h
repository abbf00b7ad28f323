#pragma once
// Running a list of work items on the thread pool in the list's order. The loader sorts its
// files largest first; a range split between threads would let a thread meet a big file
// only late and finish alone, so the items are handed out one by one, in order.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace kv {

// Calls f(k) once for every k in 0 … n − 1; a thread that is free takes the next index.
// An exception from f propagates as from tbb::parallel_for.
//
// Isolated: while a thread waits for these items it takes no other work of an enclosing
// loop. Without that, a thread that builds something shared under std::call_once with a
// nested loop could pick up an outer item that waits for the same call_once: a deadlock.
template <class F>
void for_each_in_order(std::size_t n, F&& f) {
  std::atomic<std::size_t> next{0};
  const auto threads = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  const std::size_t workers = std::min(n, std::max<std::size_t>(threads, 1));
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(
        std::size_t{0}, workers,
        [&](std::size_t) {
          for (std::size_t k = next.fetch_add(1); k < n; k = next.fetch_add(1)) f(k);
        },
        tbb::simple_partitioner());
  });
}

// The indices 0 … n − 1 ordered by size(i), largest first; equal sizes keep index order.
template <class Size>
std::vector<std::size_t> largest_first(std::size_t n, Size&& size) {
  std::vector<std::size_t> order(n);
  std::vector<std::uint64_t> sizes(n);
  for (std::size_t i = 0; i < n; ++i) {
    order[i] = i;
    sizes[i] = size(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  return order;
}

}  // namespace kv
