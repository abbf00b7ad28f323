/*
 * Translates an aperture source between two forms: a choice that points at board layers by index
 * and a record that holds their names. Going out, pad_source_record looks up the name behind each
 * index; coming back, resolve_pad_source searches the board for a parsed layer with that name. The
 * two starters in between build a choice first and pass it through the same conversion, so records
 * are filled in by one function.
 */
#include "app/pad_source.h"

#include "core/board/board_pads.h"

namespace kv {

namespace {

// An index past the end gives an empty name instead of reading outside the list.
std::string layer_name(const Board& board, std::size_t index) {
  return index < board.layers.size() ? board.layers[index].name : std::string();
}

// The scan goes upwards and skips unparsed layers: if layers 1 and 3 share a name and only 3 is
// parsed, the answer is 3; if both are parsed, it is 1.
std::optional<std::size_t> parsed_layer_named(const Board& board, const std::string& name) {
  for (std::size_t i = 0; i < board.layers.size(); ++i) {
    if (board.layers[i].gerber_layer && board.layers[i].name == name) return i;
  }
  return std::nullopt;
}

}  // namespace

PadSourceRecord pad_source_record(const Board& board, const PadSourceChoice& choice,
                                  PadFilterFlags filters) {
  PadSourceRecord r;
  switch (choice.kind) {
    case PadSourceChoice::Kind::None:
      break;
    case PadSourceChoice::Kind::Paste:
      r.kind = PadSourceRecord::Kind::Layer;
      r.layer = layer_name(board, choice.paste);
      break;
    case PadSourceChoice::Kind::CopperMask:
      r.kind = PadSourceRecord::Kind::CopperMask;
      r.mask = layer_name(board, choice.mask);
      r.copper = layer_name(board, choice.copper);
      r.filters = filters;
      break;
  }
  return r;
}

PadSourceRecord layer_pad_source(const Board& board, std::size_t layer_index) {
  PadSourceChoice c;
  c.kind = PadSourceChoice::Kind::Paste;
  c.paste = layer_index;
  return pad_source_record(board, c, {});
}

PadSourceRecord loader_pad_source(const Board& board, LayerSide side) {
  const auto paste = side == LayerSide::Bottom ? board.bottom_paste : board.top_paste;
  // A paste index that is out of range or unparsed does not end the search; the side then falls
  // through to its copper and mask pair.
  if (paste && *paste < board.layers.size() && board.layers[*paste].gerber_layer) {
    return layer_pad_source(board, *paste);
  }
  PadSourceChoice c;
  if (auto pair = copper_mask_pair(board, side)) {
    c.kind = PadSourceChoice::Kind::CopperMask;
    c.mask = pair->mask;
    c.copper = pair->copper;
  }
  return pad_source_record(board, c, kLoadPadFilters);
}

std::optional<PadSourceChoice> resolve_pad_source(const Board& board,
                                                  const PadSourceRecord& record) {
  PadSourceChoice c;
  switch (record.kind) {
    case PadSourceRecord::Kind::None:
      return c;
    case PadSourceRecord::Kind::Layer: {
      const auto layer = parsed_layer_named(board, record.layer);
      if (!layer) return std::nullopt;
      c.kind = PadSourceChoice::Kind::Paste;
      c.paste = *layer;
      return c;
    }
    case PadSourceRecord::Kind::CopperMask: {
      const auto mask = parsed_layer_named(board, record.mask);
      const auto copper = parsed_layer_named(board, record.copper);
      // Both names must resolve, because the pads come from the two layers together.
      if (!mask || !copper) return std::nullopt;
      c.kind = PadSourceChoice::Kind::CopperMask;
      c.mask = *mask;
      c.copper = *copper;
      return c;
    }
  }
  return std::nullopt;
}

}  // namespace kv
