// The renderer built on a worker thread in a context that shares objects with the GUI's:
// nothing is drawn until the ready flag is up, the handed renderer then draws the very next
// frame, a worker that fails leaves the canvas undrawn for good, and a renderer nobody
// receives any more is dropped by the worker.
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "gl_test_support.h"
#include "render/gl/paint_callback.h"

namespace kv::test {
namespace {

class Handoff : public GlTest {
 protected:
  ViewportCallback payload() {
    auto scene = std::make_shared<RenderScene>();
    scene->sdf_instances.push_back({{0, 0}, {0.5f, 0.5f}, {0, 0}, {1, 1, 1, 1}});
    ViewportCallback p = payload_2d(scene, 9, 0, 0, 0.02f, 64, 64);
    p.ctx = std::make_shared<GuiContext>(GuiContext{[this] { ++repaints_; }});
    return p;
  }
  std::atomic<int> repaints_{0};
};

TEST_F(Handoff, NothingDrawnUntilReadyThenTheNextFrameDraws) {
  std::unique_ptr<HeadlessContext> worker_context = context()->make_shared();
  ASSERT_TRUE(worker_context);
  PaintResources res;
  const std::shared_ptr<RendererHandoff> sender = begin_renderer_handoff(res);
  const ViewportCallback p = payload();
  std::latch go(1);
  WorkerContext wc{[&] {
                     go.wait();
                     return worker_context->make_current();
                   },
                   [] { HeadlessContext::release_current(); }};
  std::thread worker(renderer_init_worker, sender, wc, TextureFormat::Rgba8Unorm, p.ctx);

  const std::uint64_t draws = device().counters.draws;
  prepare(p, device(), res);  // the worker has not started: no waiting, nothing drawn
  EXPECT_FALSE(res.renderer);
  EXPECT_EQ(device().counters.draws, draws);
  go.count_down();
  worker.join();
  EXPECT_EQ(repaints_.load(), 1);
  prepare(p, device(), res);
  ASSERT_TRUE(res.renderer);
  EXPECT_FALSE(res.handoff);
  const RgbaImage img = read_texture(res.renderer->view_2d.offscreen_color, 64, 64);
  EXPECT_TRUE(pixel_near(img, 32, 32, {255, 255, 255}));
  EXPECT_TRUE(pixel_near(img, 2, 2, {74, 76, 81}));
  // A second view in the same frame finds it installed.
  ViewportCallback three_d = p;
  three_d.view_id = 1;
  three_d.is_3d = true;
  prepare(three_d, device(), res);
  EXPECT_TRUE(res.renderer->view_3d.offscreen_color);
  EXPECT_EQ(new_errors(), 0u);
}

TEST_F(Handoff, FailedWorkerLeavesTheCanvasUndrawn) {
  PaintResources res;
  const std::shared_ptr<RendererHandoff> sender = begin_renderer_handoff(res);
  const ViewportCallback p = payload();
  WorkerContext broken{[] { return false; }, [] {}};
  std::thread worker(renderer_init_worker, sender, broken, TextureFormat::Rgba8Unorm, p.ctx);
  worker.join();
  prepare(p, device(), res);
  EXPECT_FALSE(res.renderer);
  EXPECT_FALSE(res.handoff);  // tried once
  prepare(p, device(), res);
  EXPECT_FALSE(res.renderer);
  // Paint without a renderer draws nothing (and needs no target).
  paint(p, device(), res, GuiPaintArea{});
  EXPECT_EQ(new_errors(), 1u);  // the worker's report
}

TEST_F(Handoff, WorkerDropsARendererNobodyReceives) {
  std::unique_ptr<HeadlessContext> worker_context = context()->make_shared();
  ASSERT_TRUE(worker_context);
  std::shared_ptr<RendererHandoff> sender;
  {
    PaintResources res;
    sender = begin_renderer_handoff(res);
  }  // the window closed before the worker finished
  WorkerContext wc{[&] { return worker_context->make_current(); },
                   [] { HeadlessContext::release_current(); }};
  std::thread worker(renderer_init_worker, sender, wc, TextureFormat::Rgba8Unorm, nullptr);
  worker.join();
  EXPECT_TRUE(sender->ready.load());
  EXPECT_FALSE(sender->renderer);
}

}  // namespace
}  // namespace kv::test
