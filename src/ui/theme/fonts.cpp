/*
 * Chooses the font data, lists the glyphs to bake, registers the fonts with an ImGui atlas and
 * later finds the one to draw with. The Chinese font comes from a list of known paths, or else
 * from asking fontconfig through a child process; it may be absent. Registration only stores
 * pointers to font bytes and glyph ranges, so these must still be there when the atlas is built.
 * After that, lookups map any em size to a baked font and the size ImGui needs for it.
 */
#include "ui/theme/fonts.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <stb/stb_truetype.h>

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

// Latin text and punctuation for any text (file names, notes); the symbols the program's
// own texts use come with kProgramCharRanges.
constexpr ImWchar kLatinRanges[] = {0x0020, 0x017F,  // Basic Latin, Latin-1, Latin Extended-A
                                    0x2000, 0x206F,  // General Punctuation (…, —, ‰ ...)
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
  // A merged config adds no font of its own. It joins the last one in the list, so it must be
  // added directly after the font it extends.
  if (!cfg.MergeMode) atlas.Fonts.push_back(IM_NEW(ImFont));
  atlas.ConfigData.push_back(cfg);
  // Later changes go to the atlas's own copy of the config, since that is the one the builder
  // reads.
  ImFontConfig& stored = atlas.ConfigData.back();
  if (stored.DstFont == nullptr) stored.DstFont = atlas.Fonts.back();
  if (stored.DstFont->EllipsisChar == static_cast<ImWchar>(-1)) {
    stored.DstFont->EllipsisChar = cfg.EllipsisChar;
  }
  atlas.TexReady = false;
  atlas.ClearTexData();
  return stored.DstFont;
}

// The cast is needed because ImGui's field is a plain void pointer. add_font_in_place then clears
// the ownership flag, so the atlas does not free these bytes.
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
  // A file that shrank or failed midway counts as unreadable, so that no partial font is passed
  // on.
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
  // The parent's write end must be closed before reading; otherwise the pipe would never report
  // its end and the loop would hang.
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[512];
    ssize_t n = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 && out.size() < 4096) out.append(buf, n);
    int status = 0;
    // Reaps the child so that it does not remain as a zombie. The exit status is not used; the
    // output alone decides.
    waitpid(pid, &status, 0);
  }
  close(fds[0]);
  // Searching from the right keeps colons within the path: "/a:b.ttc:2" gives the path "/a:b.ttc"
  // and face 2.
  const std::size_t colon = out.rfind(':');
  if (rc != 0 || colon == std::string::npos || colon == 0) return std::nullopt;
  CjkCandidate c{out.substr(0, colon), 0};
  // stoi throws when the index is missing or not a number, and face 0 is used then.
  try {
    c.face = std::stoi(out.substr(colon + 1));
  } catch (...) {
    c.face = 0;
  }
  return c;
}

}  // namespace

FontRef find_font(const FontSet& set, FontFamily family, float em) {
  if (family == FontFamily::Monospace) family = FontFamily::Proportional;
  const BakedFont* best = nullptr;
  for (const BakedFont& f : set.fonts) {
    if (f.family != family) continue;
    if (f.em == em) {
      best = &f;
      break;
    }
    // Any larger size beats a smaller one, and the closest wins on either side. For 14 among 12,
    // 12.5, 13, 16, 22 and 32, best moves through 12, 12.5 and 13 to 16 and stays there; for 40 it
    // ends at 32.
    const bool larger = f.em > em;
    if (best == nullptr) {
      best = &f;
    } else if (larger && (best->em < em || f.em < best->em)) {
      best = &f;
    } else if (!larger && best->em < em && f.em > best->em) {
      best = &f;
    }
  }
  if (best == nullptr) return {};
  // Scales the baked line height by the ratio of the ems: 14 drawn from 16 gives 0.875 of
  // FontSize.
  return {best->font, best->font->FontSize * em / best->em, em};
}

float line_height_per_em(std::span<const std::uint8_t> data, int face) {
  stbtt_fontinfo info;
  const int offset = stbtt_GetFontOffsetForIndex(data.data(), face);
  if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) return 1.0f;
  int ascent = 0;
  int descent = 0;
  int gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  const float per_unit = stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
  // Descent is negative below the baseline, so subtracting it adds. With 1000 units per em, an
  // ascent of 900 and a descent of -300, the result is 1.2.
  const float h = static_cast<float>(ascent - descent) * per_unit;
  return h > 0.0f ? h : 1.0f;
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
  // Initialised on the first call, and a failed search is remembered too. The child process is
  // started only when no listed file can be read.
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
  // Static because the atlas keeps only the pointer to the ranges and reads them when it is built.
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
  // The length includes the terminating zero.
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

// The order within a size decides who supplies a shared character: the builder gives it to the
// first source that has it, so Latin comes before the icons and the Chinese font last.
FontSet add_program_fonts(ImFontAtlas& atlas, const CjkFontFile* cjk) {
  FontSet set;
  set.has_cjk = cjk != nullptr;
  const std::span<const std::uint8_t> inter = embedded_inter_font();
  const std::span<const std::uint8_t> icons = embedded_icon_font();
  const float inter_line = line_height_per_em(inter, 0);
  const float icon_line = line_height_per_em(icons, 0);
  const float cjk_line = cjk != nullptr ? line_height_per_em(cjk->bytes, cjk->face) : 1.0f;
  for (const float em : kTextFontSizes) {
    // With a line height of 1.2 per em, for example, an em of 12.5 is requested as 15.
    ImFontConfig latin = font_config(inter, em * inter_line);
    latin.OversampleH = 2;  // sub-pixel placement; 3 looks the same and costs half as much again
    latin.GlyphRanges = text_glyph_ranges().data();
    ImFont* font = add_font_in_place(atlas, latin);

    ImFontConfig icon = font_config(icons, em * icon_line);
    icon.OversampleH = 2;
    icon.MergeMode = true;
    // Y grows downwards, so a negative offset raises the icon: 0.07 * 12.5 = 0.875 pixels.
    icon.GlyphOffset.y = -kIconRaise * em;
    icon.GlyphRanges = icon_glyph_ranges().data();
    add_font_in_place(atlas, icon);

    if (cjk != nullptr) {
      ImFontConfig han = font_config(cjk->bytes, em * kCjkScale * cjk_line);
      han.FontNo = cjk->face;
      han.MergeMode = true;
      han.OversampleH = 1;
      // No oversampling here, which keeps the rectangles of this large character set small.
      han.OversampleV = 1;
      han.GlyphRanges = text_glyph_ranges().data();
      add_font_in_place(atlas, han);
    }
    set.fonts.push_back({FontFamily::Proportional, em, font});
  }
  for (const float em : kIconFontSizes) {
    ImFontConfig icon = font_config(icons, em * icon_line);
    icon.OversampleH = 2;
    icon.GlyphOffset.y = -kIconRaise * em;
    icon.GlyphRanges = icon_glyph_ranges().data();
    set.fonts.push_back({FontFamily::Icon, em, add_font_in_place(atlas, icon)});
  }
  return set;
}

bool build_font_atlas(ImFontAtlas& atlas) {
  // The builder has to be set before Build, which calls it through this pointer.
  atlas.FontBuilderIO = parallel_font_builder();
  return atlas.Build();
}

}  // namespace kv::ui
