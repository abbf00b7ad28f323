// Feeds arbitrary bytes to the Gerber reader: it must never crash, hang or blow up memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <tbb/global_control.h>

#include "core/gerber/chunked_parse.h"
#include "core/gerber/parser.h"
#include "core/identify/identify.h"
#include "platform/text.h"

namespace {

// Whether the chunked reading gave the single run's layer (what the reader's callers read).
bool same_layer(const kv::GerberLayer& a, const kv::GerberLayer& b) {
  if (a.warnings != b.warnings || a.comments != b.comments || a.layer_names != b.layer_names ||
      a.file_attributes != b.file_attributes || !(a.bbox == b.bbox) ||
      a.objects.size() != b.objects.size() || a.end_code_seen != b.end_code_seen) {
    return false;
  }
  for (std::size_t i = 0; i < a.objects.size(); ++i) {
    const kv::GerberObject& oa = a.objects[i];
    const kv::GerberObject& ob = b.objects[i];
    if (oa.kind.index() != ob.kind.index() || oa.source_line != ob.source_line ||
        !(oa.bbox == ob.bbox) || oa.polarity != ob.polarity ||
        (oa.attributes && ob.attributes && *oa.attributes != *ob.attributes)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One thread: the fuzzer's instrumentation makes every thread meet on its shared tables, and
  // the reading ahead of chunks is checked below on this thread, deterministically.
  static tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kv::GerberLayer layer = kv::parse_gerber(text, "fuzz.gbr");
  // Read in chunks of a few blocks, every chunk ahead, the layer must be the same.
  if (kv::is_valid_utf8(text)) {
    const kv::GerberLayer chunked = kv::parse_gerber_in_chunks(
        text, "fuzz.gbr", nullptr, std::max<std::size_t>(64, size / 8), nullptr, true);
    if (!same_layer(layer, chunked)) __builtin_trap();
  }
  // Touch what callers read first, so that broken records show up here.
  std::size_t n = layer.objects.size() + layer.warnings.size() + layer.comments.size();
  for (const kv::GerberObject& o : layer.objects) n += o.attributes ? o.attributes->size() : 0;
  // The identification reads the names inside the file; the name itself comes from the data.
  const std::string_view name = text.substr(0, std::min<std::size_t>(text.size(), 40));
  n += kv::identify_layer(name, &layer, {}).reason.size();
  n += kv::identify_layer("fuzz.art", &layer, {}).label.size();
  return n == static_cast<std::size_t>(-1) ? 1 : 0;
}
