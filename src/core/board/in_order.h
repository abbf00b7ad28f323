#pragma once
// Running a list of work items on the thread pool in the list's order. The loader sorts its
// files largest first; a range split between threads would let a thread meet a big file
// only late and finish alone, so the items are handed out one by one, in order.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <queue>
#include <utility>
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
//
// With `help`: before each item a thread calls help(false), once no item is left help(true),
// until it returns false (work an item already begun shares out, such as the chunks of a large
// parse; the argument says whether the thread is out of items of its own).
template <class F, class Help>
void for_each_in_order(std::size_t n, F&& f, Help&& help) {
  std::atomic<std::size_t> next{0};
  const auto threads = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  const std::size_t workers = std::min(n, std::max<std::size_t>(threads, 1));
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(
        std::size_t{0}, workers,
        [&](std::size_t) {
          const auto next_item = [&] {
            while (help(false)) {
            }
            return next.fetch_add(1);
          };
          for (std::size_t k = next_item(); k < n; k = next_item()) f(k);
          while (help(true)) {
          }
        },
        tbb::simple_partitioner());
  });
}

template <class F>
void for_each_in_order(std::size_t n, F&& f) {
  for_each_in_order(n, std::forward<F>(f), [](bool) { return false; });
}

// Work items of two steps, where what the second costs is known only once the first is done
// (a file's parse once it is read). first(k) runs once for every k in 0 … n − 1, in order; it
// returns the cost of the item's second step, or none when the item needs none. second(k)
// then runs on whichever thread is free, the costliest ready one first. A free thread takes a
// ready second step over the next first step only when it costs at least bound(j) of the next
// item j that has not begun, an upper estimate of what that item's second step could cost:
// so a costly item starts early even when its first step gave no sign of it. Sort the items
// by bound, largest first. An exception from either step propagates as from for_each_in_order.
// With `help` as for_each_in_order: a thread calls help(false) until it returns false before
// it takes a step, help(true) once no step is left for it.
template <class First, class Second, class Bound, class Help>
void for_each_in_two_steps(std::size_t n, First&& first, Second&& second, Bound&& bound,
                           Help&& help) {
  std::atomic<std::size_t> next{0};
  std::mutex m;
  std::priority_queue<std::pair<std::uint64_t, std::size_t>> ready;  // cost, item
  const auto threads = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  const std::size_t workers = std::min(n, std::max<std::size_t>(threads, 1));
  // The second step to run now, if any; `all_begun` when no first step is left to take.
  const auto take_ready = [&](bool all_begun) -> std::optional<std::size_t> {
    std::lock_guard<std::mutex> lock(m);
    if (ready.empty()) return std::nullopt;
    if (!all_begun) {
      const std::size_t j = next.load();
      if (j < n && ready.top().first < static_cast<std::uint64_t>(bound(j))) return std::nullopt;
    }
    const std::size_t k = ready.top().second;
    ready.pop();
    return k;
  };
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(
        std::size_t{0}, workers,
        [&](std::size_t) {
          for (;;) {
            while (help(false)) {
            }
            if (auto k = take_ready(false)) {
              second(*k);
              continue;
            }
            const std::size_t k = next.fetch_add(1);
            if (k < n) {
              if (std::optional<std::uint64_t> cost = first(k)) {
                std::lock_guard<std::mutex> lock(m);
                ready.emplace(*cost, k);
              }
              continue;
            }
            // Every first step is taken: what is ready now, else this thread is done (a
            // first step still running hands its second to its own thread).
            if (auto r = take_ready(true)) {
              second(*r);
              continue;
            }
            while (help(true)) {
            }
            return;
          }
        },
        tbb::simple_partitioner());
  });
}

template <class First, class Second, class Bound>
void for_each_in_two_steps(std::size_t n, First&& first, Second&& second, Bound&& bound) {
  for_each_in_two_steps(n, std::forward<First>(first), std::forward<Second>(second),
                        std::forward<Bound>(bound), [](bool) { return false; });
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
