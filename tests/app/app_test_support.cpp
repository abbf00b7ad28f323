/*
 * Scripts the dialogs, blocks workers at gates, builds small boards and runs the life cycle of the
 * App under test. Dialog calls are logged first and then answered from queues that the test fills
 * beforehand. Background results reach the App only through poll_jobs, so a test opens its gate
 * and then polls until its condition holds. The fixture keeps every gate it hands out, because
 * teardown must open them all before it can wait for the workers.
 */
#include "app_test_support.h"

#include <fmt/format.h>

#include <cstdlib>

#include "app/board_access.h"
#include "app/poll_jobs.h"
#include "app/poll_until.h"
#include "core/geometry/kernel.h"

namespace kv::test {

namespace {

// An empty queue and a queued nullopt both come back as nullopt, so running out of answers looks
// just like a cancelled dialog.
std::optional<std::filesystem::path> next(std::deque<std::optional<std::filesystem::path>>& q) {
  if (q.empty()) return std::nullopt;
  auto a = q.front();
  q.pop_front();
  return a;
}

}  // namespace

std::optional<std::filesystem::path> FakeUiServices::pick_folder(const FileDialog& d) {
  dialogs.push_back({"folder", d});
  return next(folder_answers);
}
std::optional<std::filesystem::path> FakeUiServices::pick_file(const FileDialog& d) {
  dialogs.push_back({"file", d});
  return next(file_answers);
}
std::vector<std::filesystem::path> FakeUiServices::pick_files(const FileDialog& d) {
  dialogs.push_back({"files", d});
  if (!files_answers.empty()) {
    auto paths = std::move(files_answers.front());
    files_answers.pop_front();
    return paths;
  }
  // One single-file answer becomes a list of one path, and a cancel becomes an empty list.
  auto a = next(file_answers);
  if (!a) return {};
  return {*a};
}
std::optional<std::filesystem::path> FakeUiServices::save_file(const FileDialog& d) {
  dialogs.push_back({"save", d});
  return next(file_answers);
}

void Gate::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  cv_.notify_all();
}

void Gate::wait() {
  std::unique_lock lock(mutex_);
  // The predicate covers spurious wake-ups and a gate opened before the worker arrives. Nothing
  // closes a gate again, so later waits return at once.
  cv_.wait(lock, [this] { return open_; });
}

bool wait_for_workers(std::chrono::milliseconds timeout) {
  return poll_until([] { return running_worker_count() == 0; }, timeout);
}

PadRecord make_pad(std::uint32_t id, double x, double y, double w, double h, PadShape shape,
                   LayerSide side) {
  PadRecord p;
  p.outline = rect_ring(x, y, w, h);
  p.center = {x, y};
  p.width = w;
  p.height = h;
  p.area = w * h;
  p.perimeter = 2 * (w + h);
  p.id = id;
  p.side = side;
  p.shape = shape;
  p.source = PadSource::Flash;
  return p;
}

std::vector<PadRecord> make_pads(std::uint32_t n, LayerSide side, double y) {
  std::vector<PadRecord> pads;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Ids start at 1 and centres are 2 mm apart: n = 3 gives ids 1, 2, 3 at x = 0, 2, 4, with 1 mm
    // free between neighbours.
    pads.push_back(make_pad(i + 1, 2.0 * i, y, 1.0, 0.5, PadShape::Rectangle, side));
  }
  return pads;
}

LayerRecord make_layer(std::string name, LayerKind kind, LayerSide side, bool parsed) {
  LayerRecord r;
  // The path must be copied before the next line moves the name away.
  r.path = name;
  r.name = std::move(name);
  r.layer_class.kind = kind;
  r.layer_class.side = side;
  if (parsed) r.gerber_layer = std::make_shared<GerberLayer>();
  r.file_kind = FileKind::Gerber;
  return r;
}

std::string paste_gerber(int n) {
  std::string s = "%FSLAX46Y46*%\n%MOMM*%\n%ADD10R,1.000000X0.500000*%\nD10*\n";
  // Six decimals in millimetres make 2000000 equal to 2 mm, so n = 2 flashes at X0 and X2000000.
  for (int i = 0; i < n; ++i) s += fmt::format("X{}Y0D03*\n", i * 2000000);
  s += "M02*\n";
  return s;
}

void AppTest::SetUp() {
  ::setenv("KELVORA_HOME", home.path().c_str(), 1);
  ui = std::make_shared<FakeUiServices>();
  clock = std::make_shared<SteppedClock>();
  make_app();
}

void AppTest::TearDown() {
  // A worker still blocked at a gate would never finish, and the wait below would run into its
  // timeout.
  for (auto& g : gates) g->open();
  app.reset();
  EXPECT_TRUE(wait_for_workers()) << "a background worker did not finish";
}

void AppTest::make_app(std::optional<std::filesystem::path> start_path,
                       std::optional<GpuAdapterInfo> gpu) {
  AppContext ctx;
  ctx.ui = ui;
  ctx.clock = clock;
  ctx.gpu = std::move(gpu);
  app = app_new(std::move(ctx), std::move(start_path), true);
}

std::shared_ptr<Gate> AppTest::gate() {
  gates.push_back(std::make_shared<Gate>());
  return gates.back();
}

bool AppTest::poll_until_done(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
  return poll_until(
      [&] {
        poll_jobs(*app);
        return done();
      },
      timeout);
}

void AppTest::install(Board board, std::optional<ProjectLoad> project) {
  // The message is there before the poll, so the load is applied in the first poll, before
  // anything else the test prepared.
  auto ch = make_channel<LoadResult>();
  ch.sender.send(share_board(std::move(board)));
  app->load_job.emplace(JobSlot<LoadResult, LoadTags>{
      std::move(ch.receiver), clock->t,
      LoadTags{"test", std::move(project), std::make_shared<LoadProgress>()}});
  poll_jobs(*app);
  // A failed ASSERT here returns from install only, and the calling test carries on.
  ASSERT_FALSE(app->load_job);
}

}  // namespace kv::test
