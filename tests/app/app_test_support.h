#pragma once
// What the application tests share: a scripted UiServices that records every call, a clock
// the test steps, gates that hold a real detached worker until the test lets it finish, hand-
// built boards and pads, and a fixture with a private data directory that waits for every
// worker before the test ends.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_new.h"
#include "app/channel.h"
#include "app/clock.h"
#include "app/ui_services.h"
#include "app/window_runner.h"
#include "app/worker.h"
#include "core/board/board.h"
#include "support/temp_dir.h"

namespace kv::test {

class FakeUiServices final : public UiServices {
 public:
  struct DialogCall {
    std::string kind;  // "folder", "file", "files", "save"
    FileDialog dialog;
  };

  // Answers of the next folder / file dialogs, in order; an exhausted script cancels.
  std::deque<std::optional<std::filesystem::path>> folder_answers;
  std::deque<std::optional<std::filesystem::path>> file_answers;
  // Answers of the next several-files dialogs; when exhausted, one path of `file_answers`.
  std::deque<std::vector<std::filesystem::path>> files_answers;

  std::vector<DialogCall> dialogs;
  std::vector<std::chrono::milliseconds> repaints;
  std::string clipboard_text;
  std::vector<std::string> urls;
  std::vector<std::filesystem::path> opened_folders;

  std::optional<std::filesystem::path> pick_folder(const FileDialog& d) override;
  std::optional<std::filesystem::path> pick_file(const FileDialog& d) override;
  std::vector<std::filesystem::path> pick_files(const FileDialog& d) override;
  std::optional<std::filesystem::path> save_file(const FileDialog& d) override;
  void request_repaint(std::chrono::milliseconds after) override { repaints.push_back(after); }
  void set_clipboard(std::string_view text) override { clipboard_text = text; }
  std::string clipboard() override { return clipboard_text; }
  void open_url(std::string_view url) override { urls.emplace_back(url); }
  void open_folder(const std::filesystem::path& f) override { opened_folders.push_back(f); }
};

// Records the commands sent to the window, in order ("hide", "close").
class FakeWindowRunner final : public WindowRunner {
 public:
  void hide() override { calls.emplace_back("hide"); }
  void close() override { calls.emplace_back("close"); }
  std::vector<std::string> calls;
};

class SteppedClock final : public Clock {
 public:
  double now() const override { return t; }
  double t = 100.0;
};

// Holds workers until opened.
class Gate {
 public:
  void open();
  void wait();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// A real detached worker that waits at the gate, then runs `body` and sends what it returns.
// A body that throws ends the worker without a message.
template <class T>
Receiver<T> gated_worker(std::shared_ptr<Gate> gate, std::function<T()> body) {
  auto ch = make_channel<T>();
  spawn_worker([gate, body = std::move(body), tx = std::move(ch.sender)]() mutable {
    gate->wait();
    tx.send(body());
  });
  return std::move(ch.receiver);
}

template <class T>
Receiver<T> gated_value(std::shared_ptr<Gate> gate, T value) {
  auto shared = std::make_shared<T>(std::move(value));
  return gated_worker<T>(std::move(gate), [shared]() { return std::move(*shared); });
}

template <class T>
Receiver<T> gated_throw(std::shared_ptr<Gate> gate) {
  return gated_worker<T>(std::move(gate), []() -> T { throw std::runtime_error("worker failed"); });
}

// Waits until every worker of the process has finished.
bool wait_for_workers(std::chrono::milliseconds timeout = std::chrono::seconds(120));

// A pad with a rectangular outline.
PadRecord make_pad(std::uint32_t id, double x, double y, double w = 1.0, double h = 0.5,
                   PadShape shape = PadShape::Rectangle, LayerSide side = LayerSide::Top);
std::vector<PadRecord> make_pads(std::uint32_t n, LayerSide side = LayerSide::Top, double y = 0.0);

// A layer record; `parsed` gives it an (empty) parsed Gerber layer.
LayerRecord make_layer(std::string name, LayerKind kind, LayerSide side, bool parsed = true);

// A minimal Gerber paste file with `n` rectangular flashes 2 mm apart.
std::string paste_gerber(int n);

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds (or rebuilds) the App with the fixture's services.
  void make_app(std::optional<std::filesystem::path> start_path = std::nullopt,
                std::optional<GpuAdapterInfo> gpu = std::nullopt);
  std::shared_ptr<Gate> gate();
  // Polls the App until `done` or the timeout; false on timeout.
  bool poll_until_done(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(120));
  // Installs `board` as a load result, in one poll.
  void install(Board board, std::optional<ProjectLoad> project = std::nullopt);

  TempDir home;
  TempDir work;
  std::shared_ptr<FakeUiServices> ui;
  std::shared_ptr<SteppedClock> clock;
  std::unique_ptr<App> app;
  std::vector<std::shared_ptr<Gate>> gates;
};

}  // namespace kv::test
