/*
 * Builds an ImGui font atlas in seven steps that share the sources, rectangles and packed-glyph
 * arrays held by one function. Choosing the glyphs and packing them run serially, because each
 * depends on what earlier sources took; measuring and rasterising run in parallel over one
 * shuffled job list. The order is fixed: boxes are needed before packing, packing sets the texture
 * height, and the pixels must exist before any glyph is drawn. The result reaches ImGui through a
 * constant function table.
 */
#include "ui/theme/font_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

namespace kv::ui {
namespace {

// One input font (an ImFontConfig) while the atlas is built.
struct Source {
  stbtt_fontinfo info{};
  // Stays -1 until the destination font is found in the atlas; a source that keeps -1 makes the
  // build fail.
  int dst_index = -1;
  float scale = 0.0f;
  std::vector<int> codepoints;  // requested, present in the font, not given by an earlier source
  // Runs parallel to codepoints: entry g is the glyph for code point g.
  std::vector<int> glyph_indices;
  // This and packed point at the source's slice of arrays shared by all sources; they own nothing.
  stbrp_rect* rects = nullptr;
  stbtt_packedchar* packed = nullptr;
};

// hardware_concurrency may return 0 when the count is unknown, and the clamp turns that into one
// thread.
int worker_count() {
  const unsigned hw = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(hw, 1u, 8u));
}

// Runs body(begin, end) over [0, n) in chunks of at least `min_chunk` on up to
// worker_count() threads; the calling thread takes a share.
template <class F>
void parallel_for(int n, int min_chunk, F body) {
  // Small inputs stay on the calling thread: with min_chunk 256, n = 200 gives 200 / 256 = 0,
  // raised to 1. With n = 1000 and at least three workers it gives 3.
  const int threads = std::max(1, std::min(worker_count(), n / std::max(1, min_chunk)));
  if (threads <= 1) {
    body(0, n);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  // Rounded up so that the chunks cover all of n: 1000 over 3 threads gives 334, 334 and 332.
  const int per = (n + threads - 1) / threads;
  for (int t = 1; t < threads; ++t) {
    const int begin = t * per;
    const int end = std::min(n, begin + per);
    // Rounding up can use up the range early: n = 5 on 4 threads has per = 2, so the last chunk
    // would begin at 6 and is skipped. The lambda copies body, but what body itself refers to is
    // still shared.
    if (begin < end) pool.emplace_back([=] { body(begin, end); });
  }
  body(0, std::min(n, per));
  // Joining before the return keeps the caller's locals, which body refers to, alive while the
  // workers run.
  for (std::thread& th : pool) th.join();
}

// A flat list of (source, glyph) jobs so that a thread's share mixes sizes evenly.
struct GlyphJob {
  int source;
  int glyph;
};

bool build(ImFontAtlas* atlas) {
  IM_ASSERT(atlas->ConfigData.Size > 0);
  // Registers ImGui's own rectangles (mouse cursors, line textures) with the atlas, so it has to
  // come before the custom rectangles are packed.
  ImFontAtlasBuildInit(atlas);
  atlas->TexID = (ImTextureID) nullptr;
  atlas->TexWidth = atlas->TexHeight = 0;
  atlas->TexUvScale = ImVec2(0.0f, 0.0f);
  atlas->TexUvWhitePixel = ImVec2(0.0f, 0.0f);
  atlas->ClearTexData();

  const int source_count = atlas->ConfigData.Size;
  std::vector<Source> sources(static_cast<std::size_t>(source_count));
  // One bitmap of claimed code points per destination font, shared by all sources merged into it.
  std::vector<std::vector<bool>> dst_taken(static_cast<std::size_t>(atlas->Fonts.Size));

  // 1. Font data and the destination font of every source.
  for (int i = 0; i < source_count; ++i) {
    Source& src = sources[static_cast<std::size_t>(i)];
    ImFontConfig& cfg = atlas->ConfigData[i];
    for (int f = 0; f < atlas->Fonts.Size; ++f) {
      if (cfg.DstFont == atlas->Fonts[f]) src.dst_index = f;
    }
    // Both failure returns come before any texture is allocated, so a failed build leaves no
    // pixels behind.
    if (src.dst_index < 0) return false;
    const auto* data = static_cast<const unsigned char*>(cfg.FontData);
    const int offset = stbtt_GetFontOffsetForIndex(data, cfg.FontNo);
    if (offset < 0 || !stbtt_InitFont(&src.info, data, offset)) return false;
  }

  // 2. The code points each source supplies: requested, present, and not already given by an
  //    earlier source of the same destination font.
  int total_glyphs = 0;
  for (int i = 0; i < source_count; ++i) {
    Source& src = sources[static_cast<std::size_t>(i)];
    const ImFontConfig& cfg = atlas->ConfigData[i];
    std::vector<bool>& taken = dst_taken[static_cast<std::size_t>(src.dst_index)];
    if (taken.empty()) taken.assign(0x10000, false);
    const ImWchar* ranges = cfg.GlyphRanges ? cfg.GlyphRanges : atlas->GetGlyphRangesDefault();
    std::vector<bool> mine(0x10000, false);
    for (const ImWchar* r = ranges; r[0] && r[1]; r += 2) {
      // cp is wider than a 16-bit ImWchar so that a range ending at 0xFFFF terminates instead of
      // wrapping to 0.
      for (unsigned cp = r[0]; cp <= r[1]; ++cp) {
        if (taken[cp] || mine[cp]) continue;
        // A code point the font lacks is left unclaimed, so that a later merged source can still
        // supply it.
        if (!stbtt_FindGlyphIndex(&src.info, static_cast<int>(cp))) continue;
        mine[cp] = true;
        taken[cp] = true;
      }
    }
    // Reading the bitmap in order yields ascending code points without duplicates, even when the
    // requested ranges overlap.
    for (int cp = 0; cp < 0x10000; ++cp) {
      if (mine[static_cast<std::size_t>(cp)]) src.codepoints.push_back(cp);
    }
    src.glyph_indices.resize(src.codepoints.size());
    for (std::size_t g = 0; g < src.codepoints.size(); ++g) {
      src.glyph_indices[g] = stbtt_FindGlyphIndex(&src.info, src.codepoints[g]);
    }
    total_glyphs += static_cast<int>(src.codepoints.size());
  }

  // Both arrays get their final size here. The sources keep raw pointers into them, so they must
  // not grow afterwards.
  std::vector<stbrp_rect> rects(static_cast<std::size_t>(total_glyphs));
  std::vector<stbtt_packedchar> packed(static_cast<std::size_t>(total_glyphs));
  std::memset(rects.data(), 0, rects.size() * sizeof(stbrp_rect));
  std::memset(packed.data(), 0, packed.size() * sizeof(stbtt_packedchar));
  std::vector<GlyphJob> jobs;
  jobs.reserve(static_cast<std::size_t>(total_glyphs));
  {
    int used = 0;
    for (int i = 0; i < source_count; ++i) {
      Source& src = sources[static_cast<std::size_t>(i)];
      const ImFontConfig& cfg = atlas->ConfigData[i];
      src.rects = rects.data() + used;
      src.packed = packed.data() + used;
      used += static_cast<int>(src.codepoints.size());
      // A positive SizePixels is a line height (ascent minus descent); a negative one is an em
      // size.
      src.scale = cfg.SizePixels > 0 ? stbtt_ScaleForPixelHeight(&src.info, cfg.SizePixels)
                                     : stbtt_ScaleForMappingEmToPixels(&src.info, -cfg.SizePixels);
      for (int g = 0; g < static_cast<int>(src.codepoints.size()); ++g) jobs.push_back({i, g});
    }
  }
  // Spread the big sizes over all threads instead of giving one thread all of them.
  std::vector<GlyphJob> interleaved;
  interleaved.reserve(jobs.size());
  {
    // Takes jobs 0, 61, 122 and so on, then 1, 62, 123, until each job has been placed once.
    // Neighbours in the new list therefore come from distant parts of the old one.
    const int stride = 61;
    for (int start = 0; start < stride; ++start) {
      for (std::size_t j = static_cast<std::size_t>(start); j < jobs.size(); j += stride) {
        interleaved.push_back(jobs[j]);
      }
    }
  }

  // 3. Glyph boxes (parallel).
  const int padding = atlas->TexGlyphPadding;
  // Needs no lock: a job writes just its own rectangle, and the sources and configs are only read.
  parallel_for(static_cast<int>(interleaved.size()), 256, [&](int begin, int end) {
    for (int j = begin; j < end; ++j) {
      const GlyphJob job = interleaved[static_cast<std::size_t>(j)];
      Source& src = sources[static_cast<std::size_t>(job.source)];
      const ImFontConfig& cfg = atlas->ConfigData[job.source];
      int x0, y0, x1, y1;
      stbtt_GetGlyphBitmapBoxSubpixel(
          &src.info, src.glyph_indices[static_cast<std::size_t>(job.glyph)],
          src.scale * cfg.OversampleH, src.scale * cfg.OversampleV, 0, 0, &x0, &y0, &x1, &y1);
      stbrp_rect& r = src.rects[job.glyph];
      // The box is measured at the oversampled scale, and the filter needs OversampleH - 1 more
      // columns. A box 20 wide with padding 1 and OversampleH 2 reserves 20 + 1 + 1 = 22.
      r.w = static_cast<stbrp_coord>(x1 - x0 + padding + cfg.OversampleH - 1);
      r.h = static_cast<stbrp_coord>(y1 - y0 + padding + cfg.OversampleV - 1);
    }
  });
  long long total_surface = 0;
  for (const stbrp_rect& r : rects) total_surface += static_cast<long long>(r.w) * r.h;

  // 4. Texture width from the surface, then packing (custom rectangles first, as ImGui does).
  const int surface_sqrt = static_cast<int>(std::sqrt(static_cast<double>(total_surface))) + 1;
  atlas->TexHeight = 0;
  if (atlas->TexDesiredWidth > 0) {
    atlas->TexWidth = atlas->TexDesiredWidth;
  } else {
    // The 0.7 leaves room for packing losses. A root of 1000 passes 716.8 but not 1433.6 and gets
    // width 1024; a root of 1500 gets 2048.
    atlas->TexWidth = (surface_sqrt >= 4096 * 0.7f)   ? 4096
                      : (surface_sqrt >= 2048 * 0.7f) ? 2048
                      : (surface_sqrt >= 1024 * 0.7f) ? 1024
                                                      : 512;
  }
  const int kTexHeightMax = 1024 * 32;
  stbtt_pack_context spc{};
  // No pixels are passed yet because the height is unknown. The packer gets a very tall area, and
  // the texture is later cut to the part in use.
  stbtt_PackBegin(&spc, nullptr, atlas->TexWidth, kTexHeightMax, 0, atlas->TexGlyphPadding,
                  nullptr);
  ImFontAtlasBuildPackCustomRects(atlas, spc.pack_info);
  for (Source& src : sources) {
    const int n = static_cast<int>(src.codepoints.size());
    if (n == 0) continue;
    // Sources are packed one after another into the same context, so each call continues around
    // the rectangles already placed.
    stbrp_pack_rects(static_cast<stbrp_context*>(spc.pack_info), src.rects, n);
    for (int g = 0; g < n; ++g) {
      if (src.rects[g].was_packed) {
        atlas->TexHeight = std::max(atlas->TexHeight, src.rects[g].y + src.rects[g].h);
      }
    }
  }

  // 5. The texture.
  atlas->TexHeight = (atlas->Flags & ImFontAtlasFlags_NoPowerOfTwoHeight)
                         ? atlas->TexHeight + 1
                         : static_cast<int>(ImUpperPowerOfTwo(atlas->TexHeight));
  // Depends on the final height: a used height of 1300 becomes 2048 unless the flag against powers
  // of two is set, and then it is 1301.
  atlas->TexUvScale = ImVec2(1.0f / atlas->TexWidth, 1.0f / atlas->TexHeight);
  const std::size_t pixels = static_cast<std::size_t>(atlas->TexWidth) * atlas->TexHeight;
  atlas->TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(pixels));
  std::memset(atlas->TexPixelsAlpha8, 0, pixels);
  // The packing context now gets the real texture, in time for the workers to copy it.
  spc.pixels = atlas->TexPixelsAlpha8;
  spc.height = atlas->TexHeight;

  // 6. Rasterise (parallel): every job renders one glyph into its own rectangle.
  parallel_for(static_cast<int>(interleaved.size()), 64, [&](int begin, int end) {
    stbtt_pack_context local = spc;  // the renderer writes its oversampling into the context
    for (int j = begin; j < end; ++j) {
      const GlyphJob job = interleaved[static_cast<std::size_t>(j)];
      Source& src = sources[static_cast<std::size_t>(job.source)];
      const ImFontConfig& cfg = atlas->ConfigData[job.source];
      stbtt_pack_range range{};
      // Passed with its sign, so that stb_truetype picks the same line-height or em scale as the
      // measuring step did.
      range.font_size = cfg.SizePixels;
      range.array_of_unicode_codepoints = &src.codepoints[static_cast<std::size_t>(job.glyph)];
      range.num_chars = 1;
      range.chardata_for_range = &src.packed[job.glyph];
      range.h_oversample = static_cast<unsigned char>(cfg.OversampleH);
      range.v_oversample = static_cast<unsigned char>(cfg.OversampleV);
      stbtt_PackFontRangesRenderIntoRects(&local, &src.info, &range, 1, &src.rects[job.glyph]);
    }
  });
  for (int i = 0; i < source_count; ++i) {
    const ImFontConfig& cfg = atlas->ConfigData[i];
    // A multiplier of 1 would leave the pixels unchanged. The others are applied serially, once
    // all workers have finished drawing.
    if (cfg.RasterizerMultiply == 1.0f) continue;
    unsigned char table[256];
    ImFontAtlasBuildMultiplyCalcLookupTable(table, cfg.RasterizerMultiply);
    const Source& src = sources[static_cast<std::size_t>(i)];
    for (std::size_t g = 0; g < src.codepoints.size(); ++g) {
      const stbrp_rect& r = src.rects[g];
      if (r.was_packed) {
        ImFontAtlasBuildMultiplyRectAlpha8(table, atlas->TexPixelsAlpha8, r.x, r.y, r.w, r.h,
                                           atlas->TexWidth);
      }
    }
  }
  stbtt_PackEnd(&spc);

  // 7. Fonts and glyph records.
  for (int i = 0; i < source_count; ++i) {
    Source& src = sources[static_cast<std::size_t>(i)];
    ImFontConfig& cfg = atlas->ConfigData[i];
    ImFont* dst = cfg.DstFont;
    const float font_scale = stbtt_ScaleForPixelHeight(&src.info, cfg.SizePixels);
    int unscaled_ascent, unscaled_descent, unscaled_gap;
    stbtt_GetFontVMetrics(&src.info, &unscaled_ascent, &unscaled_descent, &unscaled_gap);
    // Rounds away from the baseline by adding a whole pixel before the floor: 11.3 becomes
    // floor(12.3) = 12, and a descent of -3.2 becomes floor(-4.2) = -5.
    const float ascent =
        std::floor(unscaled_ascent * font_scale + ((unscaled_ascent > 0.0f) ? +1 : -1));
    const float descent =
        std::floor(unscaled_descent * font_scale + ((unscaled_descent > 0.0f) ? +1 : -1));
    // For a source that is not merged this resets the font and stores its metrics. Merged sources
    // leave them alone, so dst->Ascent below is the first source's and all glyphs share one
    // baseline.
    ImFontAtlasBuildSetupFont(atlas, dst, &cfg, ascent, descent);
    const float off_x = cfg.GlyphOffset.x;
    const float off_y = cfg.GlyphOffset.y + IM_ROUND(dst->Ascent);
    for (int g = 0; g < static_cast<int>(src.codepoints.size()); ++g) {
      const stbtt_packedchar& pc = src.packed[g];
      stbtt_aligned_quad q;
      // The pen starts at zero for each glyph, so the quad is relative to the glyph's own origin
      // rather than to the previous advance.
      float ux = 0.0f, uy = 0.0f;
      stbtt_GetPackedQuad(src.packed, atlas->TexWidth, atlas->TexHeight, g, &ux, &uy, &q, 0);
      dst->AddGlyph(&cfg, static_cast<ImWchar>(src.codepoints[static_cast<std::size_t>(g)]),
                    q.x0 + off_x, q.y0 + off_y, q.x1 + off_x, q.y1 + off_y, q.s0, q.t0, q.s1, q.t1,
                    pc.xadvance);
    }
  }

  // Draws ImGui's own rectangles into the texture and builds the fonts' lookup tables, which need
  // all glyphs to be present.
  ImFontAtlasBuildFinish(atlas);
  atlas->TexReady = true;
  return true;
}

const ImFontBuilderIO kBuilder{&build};

}  // namespace

const ImFontBuilderIO* parallel_font_builder() { return &kBuilder; }

}  // namespace kv::ui
