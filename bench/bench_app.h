#pragma once
// Set-up shared by the benchmarks of the application core: an App in a private data folder,
// and a synthetic board loaded into it the way the load job hands one over. Header only (each
// .cpp of bench/ is a program of its own).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/app_new.h"
#include "app/board_access.h"
#include "app/poll_jobs.h"
#include "app/poll_until.h"
#include "synthetic_board.h"

namespace kv::bench {

// A data folder of this benchmark program's own, made once under /tmp and named to the App
// through KELVORA_HOME; /tmp itself when it cannot be made.
inline const std::filesystem::path& private_home() {
  static const std::filesystem::path home = [] {
    char tmpl[] = "/tmp/kv_bench_home_XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    return std::filesystem::path(dir != nullptr ? dir : "/tmp");
  }();
  ::setenv("KELVORA_HOME", home.c_str(), 1);
  return home;
}

// A new App in the private data folder.
inline std::unique_ptr<App> new_app() {
  private_home();
  return app_new(AppContext{}, std::nullopt, true);
}

// A board of `pads` synthetic pads per side, ids 1..n: the bottom side a copy of the top,
// the box over the top pads, the source a folder in the private data folder.
inline Board synthetic_board(std::size_t pads) {
  Board board;
  board.source_path = private_home() / "board";
  board.top_pads = synthetic_side(pads);  // whole blocks of 10,000 in row order: keep `pads`
  board.top_pads.resize(pads);
  board.bottom_pads = board.top_pads;
  for (PadRecord& p : board.bottom_pads) p.side = LayerSide::Bottom;
  for (const PadRecord& p : board.top_pads) bbox_add(board.bbox, ring_bbox(p.outline));
  return board;
}

// A new App with `board` received from a load job and its recompute applied.
inline std::unique_ptr<App> app_with_board(Board board) {
  auto app = new_app();
  auto ch = make_channel<LoadResult>();
  ch.sender.send(share_board(std::move(board)));
  app->load_job.emplace(JobSlot<LoadResult, LoadTags>{std::move(ch.receiver), 0.0, {}});
  poll_until(
      [&] {
        poll_jobs(*app);
        return !app->load_job && !app->recompute_job;
      },
      std::chrono::minutes(5));
  return app;
}

}  // namespace kv::bench
