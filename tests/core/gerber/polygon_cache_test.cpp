#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "core/gerber/object_geometry.h"
#include "core/gerber/polygon_cache.h"
#include "object_builders.h"

namespace kv {
namespace {

TEST(PolygonCache, EightConcurrentFirstReadersComputeOnce) {
  for (int round = 0; round < 20; ++round) {
    PolygonCache cache;
    std::atomic<int> computations{0};
    std::latch start(8);
    std::vector<const PolygonSet*> seen(8, nullptr);
    std::vector<std::size_t> sizes(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        const PolygonSet& s = cache.get([&] {
          computations.fetch_add(1);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));  // keep the others waiting
          return PolygonSet{rect_ring(0, 0, 1, 1), rect_ring(5, 5, 1, 1)};
        });
        seen[t] = &s;
        sizes[t] = s.size();
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(computations.load(), 1);
    for (int t = 0; t < 8; ++t) {
      EXPECT_EQ(seen[t], seen[0]);
      EXPECT_EQ(sizes[t], 2u);
    }
  }
}

TEST(PolygonCache, ReadersInsideParallelLoopsDoNotWaitForThemselves) {
  // Many tasks of a parallel loop read the same cells, and filling a cell runs a parallel
  // loop of its own (as large unions do). A thread waiting in the inner loop must not take
  // up another outer task that then waits for the cell this same thread is filling.
  auto run = std::async(std::launch::async, [] {
    for (int round = 0; round < 8; ++round) {
      std::vector<PolygonCache> cells(4);
      std::atomic<int> computations{0};
      tbb::parallel_for(0, 256, [&](int i) {
        cells[static_cast<std::size_t>(i % 4)].get([&] {
          computations.fetch_add(1);
          std::atomic<int> work{0};
          tbb::parallel_for(0, 64, [&](int) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            work.fetch_add(1);
          });
          return PolygonSet{rect_ring(0, 0, work.load(), 1)};
        });
      });
      if (computations.load() != 4) return false;
    }
    return true;
  });
  if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "readers of one cell deadlocked";
    std::_Exit(1);  // the stuck threads cannot be joined
  }
  EXPECT_TRUE(run.get());
}

TEST(PolygonCache, CopiesShareAFilledSetAndAFailedComputationCanBeRetried) {
  PolygonCache empty;
  PolygonCache empty_copy(empty);
  EXPECT_FALSE(empty_copy.filled());

  PolygonCache cache;
  EXPECT_THROW(cache.get([]() -> PolygonSet { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_FALSE(cache.filled());
  const PolygonSet& s = cache.get([] { return PolygonSet{rect_ring(0, 0, 2, 2)}; });
  ASSERT_TRUE(cache.filled());

  PolygonCache copy(cache);
  int calls = 0;
  const PolygonSet& c = copy.get([&] {
    ++calls;
    return PolygonSet{};
  });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(&c, &s);

  PolygonCache assigned;
  assigned = cache;
  EXPECT_TRUE(assigned.filled());
  assigned = empty;
  EXPECT_FALSE(assigned.filled());
}

TEST(PolygonCache, ObjectsComputeLazilyAndCopiesKeepTheCache) {
  GerberObject o = test::flash(test::circle_aperture(1.0), 2, 3);
  EXPECT_FALSE(o.polygon_cache.filled());  // nothing computed when the object is made
  const PolygonSet& first = object_polygon_set(o);
  EXPECT_TRUE(o.polygon_cache.filled());
  EXPECT_EQ(&object_polygon_set(o), &first);

  const GerberObject copy = o;
  EXPECT_EQ(&object_polygon_set(copy), &first);
  const GerberObject moved_copy = transform_object(o, ObjectTransform{}, 1, 0);
  EXPECT_FALSE(moved_copy.polygon_cache.filled());
}

}  // namespace
}  // namespace kv
