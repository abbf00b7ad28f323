#include "core/gerber/chunked_parse.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "core/gerber/interpreter.h"

namespace kv {

namespace {

// Texts below this are read in one run: the chunks' set-up would cost more than they save.
constexpr std::size_t kMinChunkedBytes = 256 << 10;
// Texts from this size on are helped from their start (see help_gerber_parses).
constexpr std::size_t kEarlyHelpBytes = 1 << 20;
// The chunks are about a text's share per thread, at least this.
constexpr std::size_t kMinChunkBytes = 32 << 10;
// The stretch a chunk reads before its beginning, to take up the coordinates and modes in
// force there; what that stretch makes is dropped.
constexpr std::size_t kWarmUpBytes = 2 << 10;
// A chunk begins right after a region start ("G36*") when one follows its nominal beginning
// this closely: a cut inside a region is never kept.
constexpr std::size_t kRegionStartReach = 16 << 10;

std::size_t threads_at_hand() {
  const auto arena = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  const std::size_t allowed =
      tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  return std::min(arena, allowed);
}

struct Chunk {
  std::size_t begin = 0;  // a block end of the text
  std::size_t warm = 0;   // where the warm-up stretch begins
  std::uint64_t warm_line = 1;
  // Read ahead: the warm-up reached `begin` exactly, `guess` is the state there, `in` the state
  // at the chunk's end with what the chunk made, `end` how it ended.
  bool ready = false;
  std::uint64_t begin_line = 0;
  Interpreter guess;
  Interpreter in;
  BlocksEnd end = BlocksEnd::EndOfText;
  std::size_t end_position = 0;
  std::uint64_t end_line = 0;
};

// The end of a data block at or after `from`: past a '*' that no '%' follows (that one
// mostly ends the last block of an extended command, whose tokens run to the '%').
std::size_t block_end_at_or_after(std::string_view text, std::size_t from) {
  for (std::size_t star = text.find('*', from); star != std::string_view::npos;
       star = text.find('*', star + 1)) {
    if (star + 1 >= text.size() || text[star + 1] != '%') return star + 1;
  }
  return std::string_view::npos;
}

// The chunk beginnings after `from`, about `chunk_bytes` apart; the last chunk keeps at least
// half a chunk.
std::vector<std::size_t> chunk_beginnings(std::string_view text, std::size_t from,
                                          std::size_t chunk_bytes) {
  std::vector<std::size_t> out;
  std::size_t at = from;
  while (at + chunk_bytes + chunk_bytes / 2 < text.size()) {
    std::size_t p = block_end_at_or_after(text, at + chunk_bytes);
    if (p == std::string_view::npos || p >= text.size()) break;
    // Inside a region (its end comes before the next start) the cut moves past its end;
    // otherwise to a region start close by, which a chunk guesses right whatever came before.
    const std::string_view ahead = text.substr(p, chunk_bytes);
    const std::size_t start = ahead.find("G36*");
    const std::size_t close = ahead.substr(0, start).find("G37*");
    if (close != std::string_view::npos) {
      p += close + 4;
    } else if (start != std::string_view::npos && start <= kRegionStartReach) {
      p += start + 4;
    }
    if (p >= text.size()) break;
    out.push_back(p);
    at = p;
  }
  return out;
}

// Counted 64 bytes at a time into a byte, a loop the compiler turns into vector instructions
// (std::count widens every byte's count to 64 bits).
std::uint64_t count_line_breaks(std::string_view s) {
  constexpr std::size_t kBlock = 64;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i + kBlock <= s.size(); i += kBlock) {
    std::uint8_t in_block = 0;
    for (std::size_t j = 0; j < kBlock; ++j) in_block += p[i + j] == '\n' ? 1 : 0;
    n += in_block;
  }
  for (; i < s.size(); ++i) n += p[i] == '\n' ? 1 : 0;
  return n;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_block_gap(char c) { return c == '*' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The D code of the block that selects an aperture ("D12*", "G54D12*") at the 'D' at `i`,
// within the text up to `to`, or none.
std::optional<std::uint32_t> aperture_selection_at(std::string_view text, std::size_t i,
                                                   std::size_t to) {
  if (text[i] != 'D' || i + 2 >= to || text[i + 1] < '1' || text[i + 1] > '9') return std::nullopt;
  std::size_t k = i + 1;
  std::uint64_t v = 0;
  while (k < to && is_digit(text[k]) && v < (1u << 30)) v = v * 10 + (text[k++] - '0');
  if (k >= to || text[k] != '*' || v < 10) return std::nullopt;
  std::size_t before = i;
  if (before >= 3 && text[before - 3] == 'G' && text[before - 2] == '5' &&
      (text[before - 1] == '4' || text[before - 1] == '5')) {
    before -= 3;
  }
  if (before == 0 || is_block_gap(text[before - 1])) return static_cast<std::uint32_t>(v);
  return std::nullopt;
}

// The D code of the last block in [from, to) that selects an aperture, looked for back from
// `to`, or none. A file of regions can go on for megabytes without one: the text is looked
// through 64 bytes at a time for a 'D' and a digit 1-9 after it (a loop the compiler turns
// into vector instructions), and only such blocks are looked at one 'D' at a time.
std::optional<std::uint32_t> last_aperture_selection(std::string_view text, std::size_t from,
                                                     std::size_t to) {
  constexpr std::size_t kBlock = 64;
  // The last bytes one at a time: a block below reads one byte past its end, still before `to`.
  std::size_t end = to - std::min(to - from, kBlock + 2);
  for (std::size_t i = to; i-- > end;) {
    if (const auto v = aperture_selection_at(text, i, to)) return v;
  }
  while (end > from) {
    const std::size_t begin = end - from >= kBlock ? end - kBlock : from;
    bool candidate = true;
    if (end - begin == kBlock) {
      const auto* p = reinterpret_cast<const unsigned char*>(text.data() + begin);
      unsigned any = 0;
      for (std::size_t j = 0; j < kBlock; ++j) {
        any |= static_cast<unsigned>(p[j] == 'D') &
               static_cast<unsigned>(static_cast<unsigned char>(p[j + 1] - '1') < 9);
      }
      candidate = any != 0;
    }
    if (candidate) {
      for (std::size_t i = end; i-- > begin;) {
        if (const auto v = aperture_selection_at(text, i, to)) return v;
      }
    }
    end = begin;
  }
  return std::nullopt;
}

// What a stretch of text tells of the state after it, as far as the text alone tells it: its
// line breaks, the polarity it set and the aperture it selected last.
struct Stretch {
  std::uint64_t breaks = 0;
  std::optional<Polarity> polarity;
  std::optional<std::uint32_t> aperture;
};

Stretch read_stretch(std::string_view text, std::size_t from, std::size_t to) {
  Stretch s;
  s.breaks = count_line_breaks(text.substr(from, to - from));
  s.aperture = last_aperture_selection(text, from, to);
  // '%' is rare outside the head: a search for it is quick where a search for "%LP" is not.
  // Only within the stretch: a search to the end of the text for every stretch would read a
  // large text once per chunk.
  const std::string_view stretch = text.substr(from, to - from);
  for (std::size_t k = stretch.find('%'); k != std::string_view::npos;
       k = stretch.find('%', k + 1)) {
    if (k + 3 < stretch.size() && stretch[k + 1] == 'L' && stretch[k + 2] == 'P') {
      s.polarity = stretch[k + 3] == 'C' ? Polarity::Clear : Polarity::Dark;
    }
  }
  return s;
}

// The chunk's guess of the state where its warm-up begins: the head's, outside any region
// (chunks begin outside regions, see chunk_beginnings), with the aperture and polarity the
// text set last before it.
void guess_from_text(Interpreter& in, const Stretch& last) {
  in.st.region_mode = false;
  in.st.region_contours.clear();
  in.st.current_contour.reset();
  if (last.aperture) {
    const auto it = in.st.layer.apertures.find(*last.aperture);
    if (it != in.st.layer.apertures.end()) in.st.current_aperture = it->second;
  }
  if (last.polarity) in.st.polarity = *last.polarity;
}

// The same pointer under a count of the chunk's own. Every object a chunk makes holds its
// aperture and attribute snapshot: were those counts shared, the threads would take turns at
// one cache line for every object. Equality (of the pointers) is kept.
template <class T>
std::shared_ptr<const T> own_count(const std::shared_ptr<const T>& p) {
  if (!p) return p;
  return std::shared_ptr<const T>(std::make_shared<std::shared_ptr<const T>>(p), p.get());
}

void own_references(GerberParseState& st) {
  for (auto& entry : st.layer.apertures) entry.second = own_count(entry.second);
  st.current_aperture = own_count(st.current_aperture);
  st.object_attributes = own_count(st.object_attributes);
}

void read_ahead(std::string_view text, const Interpreter& head_state, const Stretch& last, Chunk& c,
                std::size_t limit, ObjectBudget* budget) {
  c.in = head_state;
  own_references(c.in.st);
  guess_from_text(c.in, last);
  GerberTokenizer tokenizer(text, c.warm, c.warm_line);
  ObjectCharge unbudgeted;
  if (run_blocks(c.in, tokenizer, c.begin, unbudgeted) != BlocksEnd::AtLimit) return;
  GerberLayer& layer = c.in.st.layer;
  layer.objects.clear();
  layer.warnings.clear();
  layer.comments.clear();
  c.in.st.layer_objects_box = BBox{};
  c.in.aperture_selected = c.in.guessed_aperture_used = c.in.aperture_defined = false;
  c.guess = c.in;
  c.begin_line = tokenizer.line();
  reserve_objects(layer.objects, text.substr(c.begin, limit - c.begin));
  ObjectCharge look{budget, true};
  c.end = run_blocks(c.in, tokenizer, limit, look);
  c.end_position = tokenizer.position();
  c.end_line = tokenizer.line();
  c.ready = true;
}

bool same_apertures(const GerberLayer& a, const GerberLayer& b) {
  if (a.apertures.size() != b.apertures.size()) return false;
  for (const auto& [d, ap] : a.apertures) {
    const auto it = b.apertures.find(d);
    if (it == b.apertures.end() || it->second != ap) return false;
  }
  return true;
}

// Whether the reader's real state at the chunk's beginning is the one the chunk guessed, in
// all that can change what it reads from there. The aperture in force counts only when the
// chunk used it before selecting one of its own.
bool guessed_right(const Interpreter& real, const Chunk& c) {
  const GerberParseState& a = real.st;
  const GerberParseState& b = c.guess.st;
  if (c.in.guessed_aperture_used && a.current_aperture != b.current_aperture) return false;
  const bool same_attributes =
      a.object_attributes == b.object_attributes ||
      (a.object_attributes && b.object_attributes && *a.object_attributes == *b.object_attributes);
  const bool same_state =
      a.current_point == b.current_point && a.last_operation == b.last_operation &&
      a.interpolation == b.interpolation && a.multi_quadrant == b.multi_quadrant &&
      a.region_mode == b.region_mode && a.polarity == b.polarity &&
      a.incremental == b.incremental && a.transform == b.transform &&
      a.image_transform == b.image_transform && a.aperture_dictionary == b.aperture_dictionary &&
      a.object_dictionary == b.object_dictionary && same_attributes &&
      a.amparams_table == b.amparams_table && a.region_contours == b.region_contours &&
      a.current_contour == b.current_contour && a.block_stack.empty() && b.block_stack.empty() &&
      a.block_objects_left == b.block_objects_left && a.block_points_left == b.block_points_left &&
      a.block_limit_reported == b.block_limit_reported &&
      a.block_compose_left == b.block_compose_left && a.block_pairs_left == b.block_pairs_left &&
      real.macro_budget == c.guess.macro_budget;
  if (!same_state) return false;
  const GerberLayer& la = a.layer;
  const GerberLayer& lb = b.layer;
  if (la.format != lb.format || la.inch != lb.inch || la.end_code_seen != lb.end_code_seen) {
    return false;
  }
  // Both still hold the head's definitions, or they are compared one by one.
  if (!real.definitions_changed && !c.guess.definitions_changed) return true;
  return la.file_attributes == lb.file_attributes && la.layer_names == lb.layer_names &&
         la.macros == lb.macros && same_apertures(la, lb);
}

// Appends what the chunk made to the layer read so far, and goes on in the chunk's state.
void keep_chunk(Interpreter& head, Chunk& c) {
  GerberLayer& layer = head.st.layer;
  GerberLayer& made = c.in.st.layer;
  std::vector<GerberObject> objects = std::move(layer.objects);
  objects.insert(objects.end(), std::make_move_iterator(made.objects.begin()),
                 std::make_move_iterator(made.objects.end()));
  std::vector<std::string> warnings = std::move(layer.warnings);
  for (std::string& w : made.warnings) {
    if (warnings.size() >= kMaxLineWarnings) break;
    warnings.push_back(std::move(w));
  }
  std::vector<std::string> comments = std::move(layer.comments);
  comments.insert(comments.end(), std::make_move_iterator(made.comments.begin()),
                  std::make_move_iterator(made.comments.end()));
  BBox box = head.st.layer_objects_box;
  bbox_add(box, c.in.st.layer_objects_box);
  // A chunk that selected no aperture of its own ends with the one the text was guessed to
  // select; when it never used it, the guess was not checked, and the real one goes on.
  ApertureRef aperture = c.in.aperture_selected ? std::move(c.in.st.current_aperture)
                                                : std::move(head.st.current_aperture);
  head = std::move(c.in);
  head.st.current_aperture = std::move(aperture);
  head.st.layer.objects = std::move(objects);
  head.st.layer.warnings = std::move(warnings);
  head.st.layer.comments = std::move(comments);
  head.st.layer_objects_box = box;
}

bool finished(BlocksEnd e) { return e == BlocksEnd::Stopped || e == BlocksEnd::EndOfText; }

// A chunked parse in progress that any thread may help with (see help_gerber_parses).
struct OpenParse {
  std::function<bool()> help_once;  // reads one chunk ahead; false when none is left to take
  bool early = false;               // helped by threads that still have files of their own
  std::atomic<int> helpers{0};      // threads inside help_once
  std::atomic<bool> spent{false};   // help_once found nothing to take
};

std::mutex open_parses_mutex;
std::vector<OpenParse*> open_parses;

// Takes the parse off the list and waits for the threads still helping it.
void close_parse(OpenParse& p) {
  {
    std::lock_guard<std::mutex> lock(open_parses_mutex);
    open_parses.erase(std::remove(open_parses.begin(), open_parses.end(), &p), open_parses.end());
  }
  for (int n = p.helpers.load(); n != 0; n = p.helpers.load()) p.helpers.wait(n);
}

}  // namespace

bool help_gerber_parses(bool out_of_files) {
  for (;;) {
    OpenParse* p = nullptr;
    {
      std::lock_guard<std::mutex> lock(open_parses_mutex);
      for (OpenParse* q : open_parses) {
        if ((out_of_files || q->early) && !q->spent.load(std::memory_order_relaxed)) {
          p = q;
          p->helpers.fetch_add(1);
          break;
        }
      }
    }
    if (p == nullptr) return false;
    const bool helped = p->help_once();
    if (!helped) p->spent.store(true, std::memory_order_relaxed);
    if (p->helpers.fetch_sub(1) == 1) p->helpers.notify_all();
    if (helped) return true;
  }
}

std::size_t gerber_chunk_bytes(std::size_t text_bytes) {
  const std::size_t threads = threads_at_hand();
  if (threads < 2 || text_bytes < kMinChunkedBytes) return 0;
  return std::max(kMinChunkBytes, text_bytes / threads);
}

GerberLayer parse_gerber_in_chunks(std::string_view text, std::string_view file_name,
                                   ObjectBudget* budget, std::size_t chunk_bytes,
                                   ChunkedParseStats* stats, bool read_all_ahead) {
  Interpreter head;
  start_layer(head, text, file_name);
  ObjectCharge charge{budget};
  GerberTokenizer tokenizer(text);
  // The file's head (format, units, macros, apertures) is read first, once: every chunk
  // starts from it.
  BlocksEnd end = run_blocks(head, tokenizer, text.size(), charge, true);
  const std::size_t from = tokenizer.position();
  const std::uint64_t from_line = tokenizer.line();
  std::vector<Chunk> chunks;
  if (end == BlocksEnd::AtOperation) {
    const std::vector<std::size_t> beginnings =
        chunk_beginnings(text, from, std::max<std::size_t>(chunk_bytes, 1));
    chunks.resize(beginnings.size());
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      Chunk& c = chunks[k];
      c.begin = beginnings[k];
      const std::size_t floor = k == 0 ? from : chunks[k - 1].begin;
      c.warm = c.begin - floor > kWarmUpBytes ? block_end_at_or_after(text, c.begin - kWarmUpBytes)
                                              : floor;
      if (c.warm > c.begin) c.warm = floor;
    }
    end = BlocksEnd::AtLimit;
  }
  if (chunks.empty()) {
    if (!finished(end)) run_blocks(head, tokenizer, text.size(), charge);
    finish_layer(head, charge);
    return std::move(head.st.layer);
  }

  head.definitions_changed = false;
  Interpreter head_state = head;
  head_state.st.layer.comments.clear();
  head_state.st.layer.warnings.clear();
  const std::size_t count = chunks.size();
  const auto limit_of = [&](std::size_t k) {
    return k + 1 < count ? chunks[k + 1].begin : text.size();
  };

  // What the text before each warm-up tells (segment s runs from the warm-up of chunk s - 1,
  // or the head's end, to that of chunk s). The first chunk read ahead needs all the segments
  // before it: every thread that reads ahead takes segments until none is left, then waits
  // for those still being read (by threads that are running).
  std::vector<Stretch> segments(count);
  std::atomic<std::size_t> next_segment{0};
  std::atomic<std::size_t> segments_read{0};
  const auto read_segments = [&] {
    for (std::size_t s = next_segment.fetch_add(1); s < count; s = next_segment.fetch_add(1)) {
      segments[s] = read_stretch(text, s == 0 ? from : chunks[s - 1].warm, chunks[s].warm);
      if (segments_read.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
        segments_read.notify_all();
      }
    }
    for (std::size_t n = segments_read.load(std::memory_order_acquire); n < count;
         n = segments_read.load(std::memory_order_acquire)) {
      segments_read.wait(n, std::memory_order_acquire);
    }
  };
  const auto read_chunk_ahead = [&](std::size_t k) {
    read_segments();
    Chunk& c = chunks[k];
    Stretch last;
    std::uint64_t line = from_line;
    for (std::size_t s = 0; s <= k; ++s) {
      const Stretch& part = segments[s];
      line += part.breaks;
      if (part.polarity) last.polarity = part.polarity;
      if (part.aperture) last.aperture = part.aperture;
    }
    c.warm_line = line;
    if (stats != nullptr) stats->chunks.fetch_add(1, std::memory_order_relaxed);
    read_ahead(text, head_state, last, c, limit_of(k), budget);
  };

  // The head reads on chunk after chunk. A thread with nothing else to do takes the last
  // chunk nobody has taken yet (not the one the head comes to next) and reads it ahead; the
  // head joins it when it comes to it. Without such threads the head reads every chunk itself,
  // at the cost of a single run.
  enum : std::uint8_t { kFree, kHead, kHelper, kRead };
  std::vector<std::atomic<std::uint8_t>> claims(count);
  std::atomic<std::size_t> head_at{0};  // the head reads chunks[head_at - 1] (0: the first part)
  std::atomic<bool> stop{false};
  // Reads the last chunk nobody has taken yet ahead; false when none is left.
  const auto help_once = [&] {
    if (stop.load(std::memory_order_relaxed)) return false;
    const std::size_t h = head_at.load(std::memory_order_acquire);
    std::optional<std::size_t> taken;
    for (std::size_t k = count; k-- > h + 1;) {
      std::uint8_t expected = kFree;
      if (claims[k].compare_exchange_strong(expected, kHelper)) {
        taken = k;
        break;
      }
    }
    if (!taken) return false;
    try {
      read_chunk_ahead(*taken);
    } catch (...) {
      chunks[*taken].ready = false;  // the head reads it again
    }
    claims[*taken].store(kRead, std::memory_order_release);
    claims[*taken].notify_all();
    return true;
  };
  const auto join = [&](std::size_t k) {
    Chunk& c = chunks[k];
    const bool warnings_fit =
        !c.in.aperture_defined ||
        head.st.layer.warnings.size() + c.in.st.layer.warnings.size() <= kMaxLineWarnings;
    if (c.ready && tokenizer.position() == c.begin && tokenizer.line() == c.begin_line &&
        warnings_fit && guessed_right(head, c)) {
      keep_chunk(head, c);
      tokenizer = GerberTokenizer(text, c.end_position, c.end_line);
      end = c.end;
      if (stats != nullptr) stats->kept.fetch_add(1, std::memory_order_relaxed);
      // Chunks too small to look at the budget themselves: their sum stops the reading.
      if (!finished(end) && !charge.charge(head.st.layer.objects.size())) {
        warn_budget_spent(head, charge);
        end = BlocksEnd::Stopped;
      }
    } else if (tokenizer.position() < limit_of(k)) {
      // Read again, on from where the text really is.
      end = run_blocks(head, tokenizer, limit_of(k), charge);
    }
    // Its positions stay: later chunks find their lines from them.
    c.in = Interpreter{};
    c.guess = Interpreter{};
  };
  OpenParse open;
  open.help_once = help_once;
  open.early = text.size() >= kEarlyHelpBytes;
  if (!read_all_ahead) {
    std::lock_guard<std::mutex> lock(open_parses_mutex);
    open_parses.push_back(&open);
  }
  tbb::this_task_arena::isolate([&] {
    tbb::task_group helpers;
    if (!read_all_ahead) {
      const std::size_t threads = threads_at_hand();
      for (std::size_t i = 0; i + 1 < threads && i < count; ++i) {
        helpers.run([&] {
          while (help_once()) {
          }
        });
      }
    }
    try {
      end = run_blocks(head, tokenizer, chunks[0].begin, charge);
      for (std::size_t k = 0; k < count && !finished(end); ++k) {
        head_at.store(k + 1, std::memory_order_release);
        std::uint8_t expected = kFree;
        if (claims[k].compare_exchange_strong(expected, read_all_ahead ? kHelper : kHead)) {
          if (!read_all_ahead) {
            if (tokenizer.position() < limit_of(k)) {
              end = run_blocks(head, tokenizer, limit_of(k), charge);
            }
            continue;
          }
          read_chunk_ahead(k);
          claims[k].store(kRead);
        }
        claims[k].wait(kHelper, std::memory_order_acquire);
        join(k);
      }
    } catch (...) {
      stop.store(true);
      close_parse(open);
      helpers.wait();
      throw;
    }
    stop.store(true);
    close_parse(open);
    helpers.wait();
  });
  if (!finished(end)) run_blocks(head, tokenizer, text.size(), charge);
  finish_layer(head, charge);
  return std::move(head.st.layer);
}

}  // namespace kv
