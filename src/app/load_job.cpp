// The board load job: starter and worker.
#include <fmt/format.h>
#include <tbb/parallel_invoke.h>

#include "app/app.h"
#include "app/jobs.h"
#include "app/pad_source.h"
#include "app/worker.h"
#include "core/board/loader.h"

namespace kv {

// Names a path by its last component for job labels. The result can be empty, so start_load_job
// and the merge code put a fixed word in its place.
std::string last_component_text(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  // A trailing separator leaves no file name, so "jobs/panel/" first becomes "jobs/panel" and then
  // gives "panel". A root path stays as it is.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return file_name_text(p);
}

// Adds the whole seconds and the left-over nanoseconds in double: 1.5 s is 1 + 500000000 / 1e9,
// which gives 1500.0.
double elapsed_ms(std::chrono::steady_clock::duration d) {
  using namespace std::chrono;
  const auto secs = duration_cast<seconds>(d);
  const auto nanos = duration_cast<nanoseconds>(d - secs);
  return (static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

void extract_stored_pad_sources(Board& board, const ProjectPadSources& sources) {
  struct Side {
    LayerSide side;
    const PadSourceRecord* stored;
    std::optional<PadSourceChoice> choice;
    std::vector<PadRecord> pads;
  };
  Side sides[2] = {{LayerSide::Top, &sources.top, std::nullopt, {}},
                   {LayerSide::Bottom, &sources.bottom, std::nullopt, {}}};
  for (Side& s : sides) {
    if (*s.stored == loader_pad_source(board, s.side)) continue;  // the loader's pads are those
    // A side left without a choice keeps the loader's pads and paste layer.
    s.choice = resolve_pad_source(board, *s.stored);
  }
  auto run = [&](Side& s) {
    if (s.choice) s.pads = extract_side_pads(board, s.side, *s.choice, s.stored->filters).pads;
  };
  // Each task fills its own Side, and parallel_invoke returns once both are done, so the board's
  // lists are replaced below with no extraction still running.
  tbb::parallel_invoke([&] { run(sides[0]); }, [&] { run(sides[1]); });
  for (Side& s : sides) {
    if (!s.choice) continue;
    const bool bottom = s.side == LayerSide::Bottom;
    // Another kind of source leaves the paste layer as the loader set it.
    if (s.choice->kind == PadSourceChoice::Kind::Paste) {
      (bottom ? board.bottom_paste : board.top_paste) = s.choice->paste;
    }
    (bottom ? board.bottom_pads : board.top_pads) = std::move(s.pads);
  }
}

LoadResult load_worker(const std::filesystem::path& path,
                       const std::shared_ptr<LoadProgress>& progress, bool extract_pads,
                       const std::optional<ProjectPadSources>& sources) {
  auto board = load_board(path, progress, extract_pads);
  if (!board) return kv::unexpected(fmt::format("打开资料失败: {}", board.error().message));
  if (extract_pads && sources) extract_stored_pad_sources(*board, *sources);
  // The board is const from here on, so the stored sources have to be applied before this.
  return std::shared_ptr<const Board>(std::make_shared<Board>(std::move(*board)));
}

void start_load_job(App& app, std::filesystem::path path, std::optional<ProjectLoad> project) {
  std::string label = last_component_text(path);
  if (label.empty()) label = "Gerber";
  auto progress = std::make_shared<LoadProgress>();
  const bool extract_pads = project.has_value();
  std::optional<ProjectPadSources> sources;
  // Copied, because the project itself moves into the job's tags below.
  if (project) sources = project->openings.padSources;

  auto channel = make_channel<LoadResult>();
  // The worker and the tags share one LoadProgress, through which the loading overlay follows the
  // load.
  spawn_worker([path, progress, extract_pads, sources = std::move(sources),
                tx = std::move(channel.sender)]() mutable {
    tx.send(load_worker(path, progress, extract_pads, sources));
  });
  app.load_message.reset();
  app.load_job.emplace(JobSlot<LoadResult, LoadTags>{
      std::move(channel.receiver), app_now(app),
      LoadTags{std::move(label), std::move(project), std::move(progress)}});
}

}  // namespace kv
