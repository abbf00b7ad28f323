// The unsaved-changes prompt on screen: its geometry in windows of several widths, the three
// buttons and Escape, clicks on the backdrop, and dragging the card within the window.
#include <gtest/gtest.h>

#include "app/frame_hooks.h"
#include "chrome_test_support.h"
#include "support/ui/imgui_driver.h"
#include "ui/chrome/unsaved_prompt_view.h"
#include "ui/widgets/window_frame.h"

#include <GLFW/glfw3.h>

namespace kv::ui {
namespace {

TEST(UnsavedPromptGeometry, CardSizeAndTravel) {
  struct Case {
    ImVec2 screen;
    float width;
    ImVec2 travel;
  };
  const Case cases[] =
      {
          {{1440, 900}, 390, {517, 366}}, {{430, 600}, 382, {16, 216}},
          {{352, 400}, 304, {16, 116}},   {{320, 300}, 272, {16, 66}},
          {{270, 160}, 260, {0, 0}},  // too small to move: it stays centred
          {{200, 150}, 260, {0, 0}},
      };
  for (const Case& c : cases) {
    const ImRect screen({0, 0}, c.screen);
    EXPECT_EQ(unsaved_card_width(c.screen.x), c.width) << c.screen.x;
    const ImVec2 t = unsaved_card_travel(screen);
    EXPECT_EQ(t.x, c.travel.x) << c.screen.x;
    EXPECT_EQ(t.y, c.travel.y) << c.screen.x;
    // An offset far out is held at the travel; the card keeps 8 points from the edges.
    const ImRect r = unsaved_card_rect(screen, {5000, -5000});
    EXPECT_FLOAT_EQ(r.GetWidth(), c.width);
    EXPECT_FLOAT_EQ(r.GetHeight(), 152.0f);
    EXPECT_FLOAT_EQ(r.GetCenter().x, c.screen.x * 0.5f + c.travel.x);
    EXPECT_FLOAT_EQ(r.GetCenter().y, c.screen.y * 0.5f - c.travel.y);
  }
  EXPECT_EQ(unsaved_backdrop_color(false), (Color32{0, 0, 0, 155}));
  EXPECT_EQ(unsaved_backdrop_color(true), (Color32{6, 9, 13, 110}));
  EXPECT_STREQ(unsaved_prompt_texts(true).discard, "不保存退出");
  EXPECT_STREQ(unsaved_prompt_texts(false).save, "保存并继续");
}

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a.app->board = std::make_shared<const Board>();
    a.app->dirty = true;
    hooks.answer_unsaved_prompt = [this](App& app, PromptAnswer answer, WindowRunner*) {
      answers.push_back(answer);
      app.pending_command.reset();
    };
  }
  void park(FileCommandKind kind) { a.app->pending_command = FileCommand{kind, {}}; }
  test::UiFn frame(bool escape = false) {
    return [this, escape] { chrome_unsaved_prompt(*a.app, escape, hooks, nullptr); };
  }
  ImRect card() const { return unsaved_card_rect(ImRect({0, 0}, {1440, 900}), offset()); }
  ImVec2 offset() const {
    return modal_drag_offset(driver.context(), window_frame_id(kUnsavedDragId))
        .value_or(ImVec2(0, 0));
  }
  // The centres of the three buttons, right to left: Save, Discard, Cancel.
  ImVec2 button(int i) const {
    const ImRect c = card();
    const float widths[] = {92, 82, 64};
    float right = c.Max.x - 20;
    for (int k = 0; k < i; ++k) right -= widths[k] + 8;
    return {right - widths[i] * 0.5f, c.Max.y - 16 - 13};
  }

  test::ChromeApp a;
  test::UiDriver driver;
  FrameHooks hooks;
  std::vector<PromptAnswer> answers;
};

TEST_F(PromptTest, EachButtonAnswersAndEscapeDropsTheCommand) {
  const struct {
    int button;
    PromptAnswer answer;
  } cases[] = {{0, PromptAnswer::Save}, {1, PromptAnswer::Discard}, {2, PromptAnswer::Cancel}};
  for (const auto& c : cases) {
    answers.clear();
    park(FileCommandKind::Exit);
    driver.frames(2, frame());
    driver.click(button(c.button), frame());
    EXPECT_EQ(answers, std::vector<PromptAnswer>{c.answer}) << c.button;
    EXPECT_FALSE(a.app->pending_command);
  }
  answers.clear();
  park(FileCommandKind::OpenFolderDialog);
  driver.frame(frame());
  driver.frame(frame(true));
  EXPECT_FALSE(a.app->pending_command);
  EXPECT_TRUE(a.app->dirty);
  EXPECT_TRUE(answers.empty());
}

TEST_F(PromptTest, BackdropClicksDoNothingAndTheCardDragsWithinTheWindow) {
  park(FileCommandKind::Exit);
  driver.frames(2, frame());
  for (ImVec2 p : {ImVec2{30, 30}, ImVec2{1400, 880}, ImVec2{720, 300}}) {
    driver.click(p, frame());
    driver.click(p, frame(), 1);
  }
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(a.app->pending_command);
  // The top 26 points drag the card; it stops 8 points from the edge.
  const ImRect before = card();
  driver.drag({before.GetCenter().x, before.Min.y + 24}, {before.GetCenter().x + 2000, 1}, frame(),
              6);
  EXPECT_FLOAT_EQ(offset().x, 517.0f);
  EXPECT_FLOAT_EQ(offset().y, -366.0f);
  EXPECT_FLOAT_EQ(card().Max.x, 1432.0f);
  EXPECT_TRUE(answers.empty());
  // The buttons follow the card.
  driver.click(button(2), frame());
  EXPECT_EQ(answers, std::vector<PromptAnswer>{PromptAnswer::Cancel});
  // Closed, the offset is forgotten: the next prompt opens centred.
  driver.frame(frame());
  EXPECT_FALSE(modal_drag_offset(driver.context(), window_frame_id(kUnsavedDragId)));
  park(FileCommandKind::Exit);
  driver.frame(frame());
  EXPECT_FLOAT_EQ(card().GetCenter().x, 720.0f);
}

}  // namespace
}  // namespace kv::ui
