#pragma once
// The command loop of the Gerber reader as pieces: a layer is started, its blocks are run up
// to a position of the text, and it is finished once the text is read. parse_gerber runs them
// one after another; a large text is read in chunks on several threads (chunked_parse.h),
// each chunk by the same loop. Only the reader (core/gerber) includes this.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/gerber/limits.h"
#include "core/gerber/macro.h"
#include "core/gerber/parse_state.h"
#include "core/gerber/parser.h"

namespace kv {

struct Interpreter {
  GerberParseState st;
  MacroBudget macro_budget{kMaxMacroPoints, false};
  bool stop = false;  // a program-end code was met
  // What a chunk read ahead of its predecessors did with the aperture in force where it
  // began (which it can only guess): selected one of its own, used the guessed one, defined
  // any. Cleared where the chunk begins.
  bool aperture_selected = false;
  bool guessed_aperture_used = false;
  bool aperture_defined = false;
  // Whether a macro, aperture, file attribute or layer name was defined since the chunks
  // began (the file's head is read).
  bool definitions_changed = false;
};

// How the objects a run makes are charged to the board's budget. A run whose objects may yet
// be thrown away (a chunk read ahead) only looks: its objects are charged when they are kept.
struct ObjectCharge {
  ObjectBudget* budget = nullptr;
  bool look_only = false;
  std::size_t charged = 0;  // objects of the layer's list charged (or looked at) so far

  // Charges the objects made since the last call (made = the layer's list size); false once
  // the budget is spent and reading must stop.
  bool charge(std::size_t made);
};

// The warning that reading stops because the budget is spent.
void warn_budget_spent(Interpreter& in, const ObjectCharge& charge);

enum class BlocksEnd : std::uint8_t {
  AtLimit,      // the next token begins exactly at the limit
  PastLimit,    // the last token reached beyond the limit
  AtOperation,  // (only when asked) the next block has a coordinate or starts a region
  EndOfText,
  Stopped,  // a program end, or the budget is spent
};

// Reserves an object list for the objects the text will make, by a sample of it.
void reserve_objects(std::vector<GerberObject>& objects, std::string_view text);

// Names the layer and reserves its object list for the text it will read.
void start_layer(Interpreter& in, std::string_view text, std::string_view file_name);

// Runs the blocks from the tokenizer's position until the next token would begin at or past
// `limit`, or (with `until_operation`) before the first block that starts a region or has a
// coordinate, outside regions and AB/SR blocks; the tokenizer is then left where the next
// token begins.
BlocksEnd run_blocks(Interpreter& in, GerberTokenizer& tokenizer, std::size_t limit,
                     ObjectCharge& charge, bool until_operation = false);

// Closes what the text left open, applies the image transform and stores the layer's box.
void finish_layer(Interpreter& in, ObjectCharge& charge);

}  // namespace kv
