#pragma once
// Bounds that keep a hostile or broken Gerber file from exhausting memory or time. Each is far
// above anything a real board needs; going past one gives a warning and the reader goes on.
#include <cstdint>

namespace kv {

// Vertices of a P (regular polygon) aperture and of a macro polygon primitive (real: 3..12).
inline constexpr std::uint64_t kMaxPolygonVertices = 10'000;
// Vertices of one macro outline primitive (real outlines: a few hundred).
inline constexpr std::uint64_t kMaxOutlineVertices = 100'000;
// Rings of one moire primitive (real: two to five). Concentric rings are the slowest input
// of the polygon library, so this bound also keeps one primitive fast.
inline constexpr std::uint64_t kMaxMoireRings = 32;
// Nesting of parentheses and unary signs in one macro expression.
inline constexpr unsigned kMaxExpressionDepth = 256;
// Integer or decimal digits of a coordinate format; a digit character cannot say more, and
// int + dec <= 18 keeps every coordinate inside 64 bits.
inline constexpr unsigned kMaxFormatDigits = 9;
// Repeat count along one axis of a step-and-repeat block (real panels: tens).
inline constexpr std::uint64_t kMaxStepRepeatCount = 10'000;
// Objects a file may produce by step-and-repeat copies and block-aperture flashes together
// (a large panel: some tens of thousands). Every copy is composed later, so this also bounds
// the time of the layer's polarity composition.
inline constexpr std::uint64_t kMaxBlockObjects = 500'000;
// Points in those copies (draw paths and region contours).
inline constexpr std::uint64_t kMaxBlockPoints = 5'000'000;
// Objects composed into the polygons of one block aperture, and of all block apertures of a
// file (real blocks: tens of objects each). Heavily overlapping objects make the union
// quadratic, so a block past either bound keeps its objects but gets no polygons; its size
// then comes from its objects' boxes.
inline constexpr std::uint64_t kMaxBlockComposeObjects = 1'000;
inline constexpr std::uint64_t kMaxFileComposeObjects = 10'000;
// Pairs of objects whose boxes overlap, in one block aperture and in all block apertures of a
// file (real blocks: a few per object). Densely crossing objects are what makes the union
// slow; a block past either bound is treated as one with too many objects.
inline constexpr std::uint64_t kMaxBlockComposePairs = 20'000;
inline constexpr std::uint64_t kMaxFileComposePairs = 50'000;
// Coordinates and sizes (mm) beyond which nothing belongs to a board: no panel comes near
// 10 m, while a mistyped or overflowing number easily goes past it. Objects that reach past
// it are dropped with a warning.
inline constexpr double kMaxCoordinate = 10'000.0;
// Points of all macro primitives instantiated by one file (real: tens of thousands). Every
// instance is composed, and moire rings are composed ring by ring, so this bounds that time.
inline constexpr std::uint64_t kMaxMacroPoints = 1'000'000;

}  // namespace kv
