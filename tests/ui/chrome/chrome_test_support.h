/*
 * Builds an App whose surroundings a test controls: dialogs return nothing, repaint requests and
 * clipboard text are kept for reading, and time moves only when a test writes to the clock.
 * ChromeApp hands the services and the clock to the App through its context and keeps its own
 * pointers to both, so they can be read or changed after construction.
 */
#pragma once
// What the chrome tests share: an App on a private data folder with recording services and a
// clock the test steps, and a board with a few openings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_new.h"
#include "app/clock.h"
#include "app/ui_services.h"
#include "support/temp_dir.h"

namespace kv::test {

class RecordingServices final : public UiServices {
 public:
  std::optional<std::filesystem::path> pick_folder(const FileDialog&) override { return {}; }
  std::optional<std::filesystem::path> pick_file(const FileDialog&) override { return {}; }
  std::vector<std::filesystem::path> pick_files(const FileDialog&) override { return {}; }
  std::optional<std::filesystem::path> save_file(const FileDialog&) override { return {}; }
  void request_repaint(std::chrono::milliseconds after) override { repaints.push_back(after); }
  void set_clipboard(std::string_view text) override { copied = text; }
  std::string clipboard() override { return copied; }
  void open_url(std::string_view) override {}
  void open_folder(const std::filesystem::path&) override {}
  std::vector<std::chrono::milliseconds> repaints;
  std::string copied;
};

class StepClock final : public Clock {
 public:
  double now() const override { return t; }
  double t = 50.0;
};

struct ChromeApp {
  // Members are destroyed in reverse order, so the App goes first, while its clock, services and
  // folder still exist.
  TempDir home;
  std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
  std::shared_ptr<StepClock> clock = std::make_shared<StepClock>();
  std::unique_ptr<App> app;
  ChromeApp() {
    ::setenv("KELVORA_HOME", home.path().c_str(), 1);
    // The environment variable is already set by now, since the App is created at the end of this
    // constructor.
    AppContext context;
    context.ui = services;
    context.clock = clock;
    app = app_new(std::move(context), std::nullopt, true);
  }
};

}  // namespace kv::test
