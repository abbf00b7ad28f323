#include "ui/theme/fonts.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "ui/theme/embedded_assets.h"
#include "ui/theme/font_builder.h"
#include "ui/theme/icon_roles.h"

extern char** environ;

namespace kv::ui {
namespace {

// Every non-ASCII character of the program's string literals, as 0-terminated range pairs
// (collected from the sources at build time).
constexpr ImWchar kProgramCharRanges[] = {
#include "program_chars.inc"
    0};

// Latin text, punctuation and the symbols the read-outs use.
constexpr ImWchar kLatinRanges[] = {0x0020, 0x024F,  // Basic Latin, Latin-1, Latin Extended A and B
                                    0x0370, 0x03FF,  // Greek (µ, Ø, Δ ...)
                                    0x2000, 0x206F,  // General Punctuation (…, —, ‰ ...)
                                    0x2070, 0x209F,  // superscripts and subscripts
                                    0x20A0, 0x20CF,  // currency
                                    0x2100, 0x214F,  // letter-like symbols
                                    0x2190, 0x21FF,  // arrows
                                    0x2200, 0x22FF,  // mathematical operators
                                    0x2300, 0x23FF,  // technical symbols
                                    0x25A0, 0x25FF,  // geometric shapes
                                    0xFFFD, 0xFFFD,  // replacement character
                                    0};

void add_ranges(ImFontGlyphRangesBuilder& b, const ImWchar* r) {
  for (; r[0] && r[1]; r += 2) {
    for (unsigned c = r[0]; c <= r[1]; ++c) b.AddChar(static_cast<ImWchar>(c));
  }
}

// ImFontAtlas::AddFont copies font data it does not own; the program's font data live for
// the whole run, so they are referenced instead (one Chinese collection is 20 MB and is
// used by every size).
ImFont* add_font_in_place(ImFontAtlas& atlas, ImFontConfig cfg) {
  IM_ASSERT(!atlas.Locked);
  cfg.FontDataOwnedByAtlas = false;
  if (!cfg.MergeMode) atlas.Fonts.push_back(IM_NEW(ImFont));
  atlas.ConfigData.push_back(cfg);
  ImFontConfig& stored = atlas.ConfigData.back();
  if (stored.DstFont == nullptr) stored.DstFont = atlas.Fonts.back();
  if (stored.DstFont->EllipsisChar == static_cast<ImWchar>(-1)) {
    stored.DstFont->EllipsisChar = cfg.EllipsisChar;
  }
  atlas.TexReady = false;
  atlas.ClearTexData();
  return stored.DstFont;
}

ImFontConfig font_config(std::span<const std::uint8_t> data, float size) {
  ImFontConfig cfg;
  cfg.FontData = const_cast<std::uint8_t*>(data.data());
  cfg.FontDataSize = static_cast<int>(data.size());
  cfg.SizePixels = size;
  return cfg;
}

std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;  // read error
  return bytes;
}

// fontconfig's file and face for the Simplified Chinese Noto face ("path:index").
std::optional<CjkCandidate> fontconfig_cjk() {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char arg0[] = "fc-match";
  char arg1[] = "-f";
  char arg2[] = "%{file}:%{index}";
  char arg3[] = "Noto Sans CJK SC";
  char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "fc-match", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[512];
    ssize_t n = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 && out.size() < 4096) out.append(buf, n);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(fds[0]);
  const std::size_t colon = out.rfind(':');
  if (rc != 0 || colon == std::string::npos || colon == 0) return std::nullopt;
  CjkCandidate c{out.substr(0, colon), 0};
  try {
    c.face = std::stoi(out.substr(colon + 1));
  } catch (...) {
    c.face = 0;
  }
  return c;
}

}  // namespace

FontRef find_font(const FontSet& set, FontFamily family, float size) {
  if (family == FontFamily::Monospace) family = FontFamily::Proportional;
  const BakedFont* best = nullptr;
  for (const BakedFont& f : set.fonts) {
    if (f.family != family) continue;
    if (f.size == size) return {f.font, size};
    const bool larger = f.size > size;
    if (best == nullptr) {
      best = &f;
    } else if (larger && (best->size < size || f.size < best->size)) {
      best = &f;
    } else if (!larger && best->size < size && f.size > best->size) {
      best = &f;
    }
  }
  if (best == nullptr) return {};
  return {best->font, size};
}

std::span<const CjkCandidate> default_cjk_candidates() {
  static const CjkCandidate kCandidates[] = {
      {"C:\\Windows\\Fonts\\msyh.ttc", 0},
      {"C:\\Windows\\Fonts\\msyh.ttf", 0},
      {"C:\\Windows\\Fonts\\Deng.ttf", 0},
      {"C:\\Windows\\Fonts\\simhei.ttf", 0},
      {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
      {"/System/Library/Fonts/PingFang.ttc", 0},
  };
  return kCandidates;
}

std::optional<CjkFontFile> read_cjk_font(std::span<const CjkCandidate> candidates) {
  for (const CjkCandidate& c : candidates) {
    if (auto bytes = read_whole(c.path)) return CjkFontFile{c.path, c.face, std::move(*bytes)};
  }
  return std::nullopt;
}

const CjkFontFile* system_cjk_font() {
  static const std::optional<CjkFontFile> font = [] {
    std::optional<CjkFontFile> f = read_cjk_font(default_cjk_candidates());
    if (!f) {
      if (const std::optional<CjkCandidate> fc = fontconfig_cjk()) {
        f = read_cjk_font(std::span<const CjkCandidate>(&*fc, 1));
      }
    }
    return f;
  }();
  return font ? &*font : nullptr;
}

std::span<const ImWchar> text_glyph_ranges() {
  static const ImVector<ImWchar> ranges = [] {
    ImFontGlyphRangesBuilder b;
    add_ranges(b, kLatinRanges);
    add_ranges(b, kProgramCharRanges);
    ImFontAtlas any;  // the common range is a static table of ImGui's
    add_ranges(b, any.GetGlyphRangesChineseSimplifiedCommon());
    ImVector<ImWchar> out;
    b.BuildRanges(&out);
    return out;
  }();
  return {ranges.Data, static_cast<std::size_t>(ranges.Size)};
}

std::span<const ImWchar> icon_glyph_ranges() {
  static const ImVector<ImWchar> ranges = [] {
    ImFontGlyphRangesBuilder b;
    for (const IconRole& r : icon_roles()) b.AddChar(static_cast<ImWchar>(r.code_point));
    ImVector<ImWchar> out;
    b.BuildRanges(&out);
    return out;
  }();
  return {ranges.Data, static_cast<std::size_t>(ranges.Size)};
}

FontSet add_program_fonts(ImFontAtlas& atlas, const CjkFontFile* cjk) {
  FontSet set;
  set.has_cjk = cjk != nullptr;
  const std::span<const std::uint8_t> inter = embedded_inter_font();
  const std::span<const std::uint8_t> icons = embedded_icon_font();
  for (const float size : kTextFontSizes) {
    ImFontConfig latin = font_config(inter, size);
    latin.GlyphRanges = text_glyph_ranges().data();
    ImFont* font = add_font_in_place(atlas, latin);

    ImFontConfig icon = font_config(icons, size);
    icon.MergeMode = true;
    icon.GlyphOffset.y = -kIconRaise * size;
    icon.GlyphRanges = icon_glyph_ranges().data();
    add_font_in_place(atlas, icon);

    if (cjk != nullptr) {
      ImFontConfig han = font_config(cjk->bytes, size * kCjkScale);
      han.FontNo = cjk->face;
      han.MergeMode = true;
      han.OversampleH = 1;
      han.OversampleV = 1;
      han.GlyphRanges = text_glyph_ranges().data();
      add_font_in_place(atlas, han);
    }
    set.fonts.push_back({FontFamily::Proportional, size, font});
  }
  for (const float size : kIconFontSizes) {
    ImFontConfig icon = font_config(icons, size);
    icon.GlyphOffset.y = -kIconRaise * size;
    icon.GlyphRanges = icon_glyph_ranges().data();
    set.fonts.push_back({FontFamily::Icon, size, add_font_in_place(atlas, icon)});
  }
  return set;
}

bool build_font_atlas(ImFontAtlas& atlas) {
  atlas.FontBuilderIO = parallel_font_builder();
  return atlas.Build();
}

}  // namespace kv::ui
