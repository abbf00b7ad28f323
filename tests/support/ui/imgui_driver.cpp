/*
 * Runs ImGui without a window or renderer: UiDriver feeds mouse, keys and time into a context of
 * its own, and tests inspect the resulting draw data. Input calls such as move_mouse only change
 * the io state; a frame() must follow before the interface reacts, and click, drag and the like
 * bundle both. drawn_triangles flattens the draw lists, and the colour and glyph queries work on
 * that flat list. Contexts share one font atlas, which lets glyphs be recognised by their texture
 * coordinates.
 */
#include "support/ui/imgui_driver.h"

#include <GLFW/glfw3.h>

#include <algorithm>

#include "ui/theme/color.h"
#include "ui/theme/install_fonts.h"

namespace kv::test {
namespace {

// Built once per process, because building an atlas is slow. The contexts borrow the atlas and do
// not free it.
struct SharedFonts {
  ImFontAtlas atlas;
  ui::FontSet fonts;
  SharedFonts() {
    fonts = ui::add_program_fonts(atlas, ui::system_cjk_font());
    ui::build_font_atlas(atlas);
  }
};

SharedFonts& shared() {
  static SharedFonts s;
  return s;
}

// ImGui's navigation keys on GLFW key codes, as the GLFW back end maps them.
void map_keys(ImGuiIO& io) {
  // ImGui looks up a key as KeysDown[KeyMap[key]], so with this table press_key can take GLFW
  // codes directly.
  io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
  io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
  io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
  io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
  io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
  io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
  io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
  io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
  io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
  io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
  io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
  io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
  io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
  io.KeyMap[ImGuiKey_C] = GLFW_KEY_C;
  io.KeyMap[ImGuiKey_V] = GLFW_KEY_V;
  io.KeyMap[ImGuiKey_X] = GLFW_KEY_X;
  io.KeyMap[ImGuiKey_Y] = GLFW_KEY_Y;
  io.KeyMap[ImGuiKey_Z] = GLFW_KEY_Z;
}

// The point is inside when it is not on different sides of two edges. Either winding order works,
// and a point on an edge gives zero, which counts as inside.
bool inside(const DrawnTriangle& t, ImVec2 p) {
  const auto cross = [](ImVec2 a, ImVec2 b, ImVec2 c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  };
  const float d1 = cross(t.p[0], t.p[1], p);
  const float d2 = cross(t.p[1], t.p[2], p);
  const float d3 = cross(t.p[2], t.p[0], p);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
  const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// Half-open like a scissor rectangle: a clip from 10 to 20 holds 10 but not 20.
bool in_clip(const ImVec4& clip, ImVec2 p) {
  return p.x >= clip.x && p.x < clip.z && p.y >= clip.y && p.y < clip.w;
}

}  // namespace

ImFontAtlas& shared_test_atlas() { return shared().atlas; }
const ui::FontSet& shared_test_fonts() { return shared().fonts; }

UiDriver::UiDriver(UiDriverOptions options) : options_(options) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ctx_ = ImGui::CreateContext(&shared_test_atlas());
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = options_.display;
  io.DeltaTime = options_.delta_time;
  // ImGui reads this position as no mouse, so nothing is hovered until a test moves the pointer.
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  map_keys(io);
  ui::install_theme(ctx_, shared_test_fonts());
  (void)previous;
}

UiDriver::~UiDriver() {
  // Keeps ImGui from pointing at a destroyed context, while another driver's current context stays
  // in place.
  if (ImGui::GetCurrentContext() == ctx_) ImGui::SetCurrentContext(nullptr);
  ImGui::DestroyContext(ctx_);
}

// Goes through ctx_ and not the current context, so input reaches this driver even when another
// one ran last.
ImGuiIO& UiDriver::io() const { return ctx_->IO; }
double UiDriver::time() const { return ctx_->Time; }
// Meaningful only after a frame; the next frame replaces the content.
const ImDrawData& UiDriver::draw_data() const { return ctx_->Viewports[0]->DrawDataP; }

void UiDriver::frame(const UiFn& ui) {
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  // Copied on every frame, so a changed delta time takes effect from the next one.
  io.DisplaySize = options_.display;
  io.DeltaTime = options_.delta_time;
  ImGui::NewFrame();
  ui();
  ImGui::Render();
  io.ClearInputCharacters();
}

void UiDriver::frames(int n, const UiFn& ui) {
  for (int i = 0; i < n; ++i) frame(ui);
}

void UiDriver::set_delta_time(float seconds) { options_.delta_time = seconds; }

void UiDriver::move_mouse(ImVec2 p) { io().MousePos = p; }
void UiDriver::mouse_down(int button) { io().MouseDown[button] = true; }
void UiDriver::mouse_up(int button) { io().MouseDown[button] = false; }

// The state holds until the next call and no frame is run here. Both the flags and the left-hand
// keys are set, so code that reads either sees the same.
void UiDriver::set_modifiers(bool ctrl, bool shift, bool alt) {
  ImGuiIO& i = io();
  i.KeyCtrl = ctrl;
  i.KeyShift = shift;
  i.KeyAlt = alt;
  i.KeysDown[GLFW_KEY_LEFT_CONTROL] = ctrl;
  i.KeysDown[GLFW_KEY_LEFT_SHIFT] = shift;
  i.KeysDown[GLFW_KEY_LEFT_ALT] = alt;
}

void UiDriver::hover(ImVec2 p, const UiFn& ui) {
  move_mouse(p);
  frame(ui);
}

// Three frames: hover, press, release. ImGui detects clicks from changes of the button between
// frames, so a press and release within one frame would go unnoticed.
void UiDriver::click(ImVec2 p, const UiFn& ui, int button) {
  hover(p, ui);
  mouse_down(button);
  frame(ui);
  mouse_up(button);
  frame(ui);
}

// The two presses are two frames apart, so twice the delta time must stay below ImGui's
// MouseDoubleClickTime.
void UiDriver::double_click(ImVec2 p, const UiFn& ui) {
  hover(p, ui);
  for (int i = 0; i < 2; ++i) {
    mouse_down(0);
    frame(ui);
    mouse_up(0);
    frame(ui);
  }
}

// The pointer moves in equal steps with a frame after each: from x 0 to 100 in 4 steps it visits
// 25, 50, 75 and 100. Without release the button stays down, so a test can look at the drag in
// progress and call mouse_up itself.
void UiDriver::drag(ImVec2 from, ImVec2 to, const UiFn& ui, int steps, bool release) {
  hover(from, ui);
  mouse_down(0);
  frame(ui);
  for (int i = 1; i <= steps; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(steps);
    move_mouse(ImVec2(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
    frame(ui);
  }
  if (release) {
    mouse_up(0);
    frame(ui);
  }
}

void UiDriver::type(std::string_view utf8, const UiFn& ui) {
  // A string_view need not end in a null character, which the ImGui call requires.
  const std::string text(utf8);
  io().AddInputCharactersUTF8(text.c_str());
  frame(ui);
}

// The second frame lets ImGui see the key released, so pressing the same key again counts as a new
// press.
void UiDriver::press_key(int glfw_key, const UiFn& ui) {
  io().KeysDown[glfw_key] = true;
  frame(ui);
  io().KeysDown[glfw_key] = false;
  frame(ui);
}

void in_window(const char* name, ImVec2 pos, ImVec2 size, const UiFn& body, ImVec2 padding) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  // Begin has already taken padding and border for this window; popping here gives the body the
  // normal style back.
  ImGui::PopStyleVar(2);
  body();
  ImGui::End();
}

// The triangles keep their drawing order, so later ones lie on top. fill_at depends on this, and
// drawn_glyphs depends on the two halves of a quad being neighbours.
std::vector<DrawnTriangle> drawn_triangles(const ImDrawData& data) {
  std::vector<DrawnTriangle> out;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList* list = data.CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // A callback command runs code instead of drawing triangles.
      if (cmd.UserCallback != nullptr) continue;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        DrawnTriangle t;
        for (int k = 0; k < 3; ++k) {
          // Indices are relative to the command's VtxOffset, which ImGui uses when a list outgrows
          // 16-bit indices.
          const ImDrawVert& v = list->VtxBuffer[static_cast<int>(
              cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)])];
          t.p[k] = v.pos;
          t.uv[k] = v.uv;
          t.col[k] = v.col;
        }
        t.clip = cmd.ClipRect;
        out.push_back(t);
      }
    }
  }
  return out;
}

namespace {

// The texture rectangles of every glyph in the shared atlas: a quad with one of them is text.
struct GlyphUvs {
  std::vector<ImVec4> rects;  // sorted by (x, y, z, w)
  GlyphUvs() {
    for (const ImFont* font : shared_test_atlas().Fonts) {
      for (const ImFontGlyph& g : font->Glyphs) rects.emplace_back(g.U0, g.V0, g.U1, g.V1);
    }
    std::sort(rects.begin(), rects.end(), less);
  }
  // Sorting and the binary search must use this same order, otherwise contains would miss entries.
  static bool less(const ImVec4& a, const ImVec4& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    if (a.z != b.z) return a.z < b.z;
    return a.w < b.w;
  }
  bool contains(const ImVec4& r) const {
    const auto it = std::lower_bound(rects.begin(), rects.end(), r, less);
    // Exact comparison of floats works here because ImGui copies a glyph's coordinates from the
    // atlas into the vertices unchanged.
    return it != rects.end() && it->x == r.x && it->y == r.y && it->z == r.z && it->w == r.w;
  }
};

const GlyphUvs& glyph_uvs() {
  static const GlyphUvs uvs;
  return uvs;
}

// Half a quad, cut along its diagonal, still spans the whole rectangle: corners (0.1, 0.2), (0.3,
// 0.2) and (0.3, 0.4) give (0.1, 0.2, 0.3, 0.4).
ImVec4 uv_rect(const DrawnTriangle& t) {
  ImVec4 r(t.uv[0].x, t.uv[0].y, t.uv[0].x, t.uv[0].y);
  for (const ImVec2& uv : t.uv) {
    r.x = std::min(r.x, uv.x);
    r.y = std::min(r.y, uv.y);
    r.z = std::max(r.z, uv.x);
    r.w = std::max(r.w, uv.y);
  }
  return r;
}

}  // namespace

bool is_glyph(const DrawnTriangle& t) {
  if (t.uv[0].x == t.uv[1].x && t.uv[0].y == t.uv[1].y) return false;  // a plain shape
  return glyph_uvs().contains(uv_rect(t));
}

bool is_solid(const DrawnTriangle& t) { return !is_glyph(t); }

// Stricter than is_solid: all three corners must sample the atlas's white pixel, so a triangle
// with any other texture is solid but no fill.
bool is_fill(const DrawnTriangle& t) {
  const ImVec2 white = shared_test_atlas().TexUvWhitePixel;
  for (const ImVec2& uv : t.uv) {
    if (uv.x != white.x || uv.y != white.y) return false;
  }
  return true;
}

// The last match wins, since it is drawn on top. Colours are not blended: a translucent fill is
// returned with its own alpha, and nothing comes back where no fill covers the point.
std::optional<ImU32> fill_at(const ImDrawData& data, ImVec2 p) {
  std::optional<ImU32> found;
  for (const DrawnTriangle& t : drawn_triangles(data)) {
    if (!is_fill(t) || !in_clip(t.clip, p)) continue;
    if (t.col[0] != t.col[1] || t.col[1] != t.col[2]) continue;  // a fringe
    if ((t.col[0] >> IM_COL32_A_SHIFT) == 0) continue;
    if (inside(t, p)) found = t.col[0];
  }
  return found;
}

// Collects two boxes, one from vertices of exactly this colour and one that also takes in vertices
// of the same RGB with zero alpha, which form the anti-aliasing fringe. Several shapes of one
// colour merge into a single box.
std::optional<ImRect> bounds_of_color(const ImDrawData& data, ImU32 color) {
  const ImU32 rgb_mask = ~IM_COL32_A_MASK;
  std::optional<ImRect> solid;
  std::optional<ImRect> with_fringe;
  const auto grow = [](std::optional<ImRect>& r, ImVec2 p) {
    if (!r) {
      r = ImRect(p, p);
    } else {
      r->Add(p);
    }
  };
  for (const DrawnTriangle& t : drawn_triangles(data)) {
    if (!is_solid(t)) continue;
    bool mine = false;
    // One matching corner is enough, because fringe triangles mix solid and transparent vertices.
    for (const ImU32 c : t.col) mine = mine || c == color;
    if (!mine) continue;
    for (int k = 0; k < 3; ++k) {
      if (t.col[k] == color) {
        grow(solid, t.p[k]);
        grow(with_fringe, t.p[k]);
      } else if ((t.col[k] & rgb_mask) == (color & rgb_mask) && (t.col[k] & IM_COL32_A_MASK) == 0) {
        grow(with_fringe, t.p[k]);
      }
    }
  }
  if (!solid) return std::nullopt;
  // Solid vertices from 10.5 to 49.5 with a fringe from 9.5 to 50.5 give an edge from 10 to 50.
  // with_fringe has a value here, as it also receives the solid vertices.
  if (with_fringe->Min.x < solid->Min.x || with_fringe->Max.x > solid->Max.x) {
    // Anti-aliased: the edge lies half-way between the solid and the fringe vertices.
    return ImRect(
        (solid->Min.x + with_fringe->Min.x) * 0.5f, (solid->Min.y + with_fringe->Min.y) * 0.5f,
        (solid->Max.x + with_fringe->Max.x) * 0.5f, (solid->Max.y + with_fringe->Max.y) * 0.5f);
  }
  return solid;
}

std::vector<DrawnGlyph> drawn_glyphs(const ImDrawData& data, ImVec2 min, ImVec2 max) {
  std::vector<DrawnGlyph> out;
  const std::vector<DrawnTriangle> tris = drawn_triangles(data);
  // ImGui draws a glyph as one quad: two triangles (0, 1, 2) and (0, 2, 3), each spanning the
  // glyph's whole texture rectangle.
  for (std::size_t i = 0; i + 1 < tris.size(); ++i) {
    const DrawnTriangle& a = tris[i];
    if (!is_glyph(a)) continue;
    const DrawnTriangle& b = tris[i + 1];
    ImRect box(a.p[0], a.p[0]);
    for (const DrawnTriangle* t : {&a, &b}) {
      for (int k = 0; k < 3; ++k) box.Add(t->p[k]);
    }
    const ImVec4 uv = uv_rect(a);
    const ImVec2 c = box.GetCenter();
    // A glyph belongs to the area when its centre does, so one that sticks out slightly still
    // counts.
    if (c.x >= min.x && c.x <= max.x && c.y >= min.y && c.y <= max.y) {
      out.push_back({box.Min, box.Max, {uv.x, uv.y}, {uv.z, uv.w}, a.col[0]});
    }
    ++i;  // the quad's second triangle
  }
  return out;
}

// Adds up the coverage of the texels under a glyph, so a blank glyph gives 0. With a width of 512,
// u from 0.1 to 0.2 covers columns 51 to 101: the start is cut to 51, and the end, 102.4, is
// rounded to 102 and excluded.
long atlas_ink(const ImFontAtlas& atlas, ImVec2 uv_min, ImVec2 uv_max) {
  // The pixels are absent until the atlas is built and after they have been cleared.
  if (atlas.TexPixelsAlpha8 == nullptr) return 0;
  const int x0 = std::clamp(static_cast<int>(uv_min.x * atlas.TexWidth), 0, atlas.TexWidth);
  const int x1 = std::clamp(static_cast<int>(uv_max.x * atlas.TexWidth + 0.5f), 0, atlas.TexWidth);
  const int y0 = std::clamp(static_cast<int>(uv_min.y * atlas.TexHeight), 0, atlas.TexHeight);
  const int y1 =
      std::clamp(static_cast<int>(uv_max.y * atlas.TexHeight + 0.5f), 0, atlas.TexHeight);
  long sum = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) sum += atlas.TexPixelsAlpha8[y * atlas.TexWidth + x];
  }
  return sum;
}

// Expected colours pass through the same conversion function instead of a packing written by hand
// in each test.
ImU32 drawn(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return ui::to_imgui(ui::Color32{r, g, b, a});
}

}  // namespace kv::test
