#pragma once
// Reading one large Gerber text on several threads. The text is cut into chunks at block
// ends; every chunk but the first is read ahead from a guess of the reader's state where it
// begins (the definitions of the file's head, a short stretch read before the chunk, the
// aperture and polarity last set before it). The chunks are then joined in order: a chunk is
// kept only when the state the chunks before it really left there is the one it guessed, and
// the tokens really begin where it began; otherwise it is read again, on from its
// predecessor. The layer is thus the one a single run over the whole text makes, warning for
// warning and line for line.
#include <atomic>
#include <cstddef>
#include <string_view>

#include "core/gerber/layer.h"
#include "core/gerber/parser.h"

namespace kv {

struct ChunkedParseStats {
  std::atomic<std::size_t> chunks{0};  // chunks read ahead
  std::atomic<std::size_t> kept{0};    // of them, kept as read ahead
};

// Reads ahead one chunk of a large parse in progress on another thread, if there is one to
// take; false when there is none. With `out_of_files` false (a thread that still has files of
// its own, before it takes the next) only the very largest parses are helped, which start
// first and would end last: reading ahead costs more than reading in order. With it true any
// chunked parse is helped, as threads out of files do to even out the end of a list.
bool help_gerber_parses(bool out_of_files = true);

// The chunk size a text of this many bytes is best read in on the threads at hand, or 0 when
// one run is better (a small text, or a single thread).
std::size_t gerber_chunk_bytes(std::size_t text_bytes);

// Parses the text (valid UTF-8, as parse_gerber makes it) in chunks of about `chunk_bytes`,
// giving the layer parse_gerber's single run gives. The chunks are read ahead only by threads
// that are free to; `read_all_ahead` (for tests) reads every chunk ahead, on this thread too.
GerberLayer parse_gerber_in_chunks(std::string_view text, std::string_view file_name,
                                   ObjectBudget* budget, std::size_t chunk_bytes,
                                   ChunkedParseStats* stats = nullptr, bool read_all_ahead = false);

}  // namespace kv
