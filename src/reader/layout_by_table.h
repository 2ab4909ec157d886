// Page layout's layout-only engine for a font whose TextWidth sums a width
// table: the words of each chunk found and measured from the chunk's map
// (chunk_map.h), with the same events and decisions as the word reader and
// a TextWidth call a word.
#pragma once

#include <cstdint>

#include "reader/chunk_map.h"

namespace kw {

struct Font;
struct TextDoc;
struct Window;

// What the table engine keeps from page to page (in the text's
// PageLayoutCache).
struct TableLayoutCache {
  // The map of the chunk laid out last, with a copy of the chunk: a page
  // that begins in the middle of the line where the one before it ended
  // reads the rest of that line as its first chunk, which is the end of the
  // kept chunk, so that its words are found in the same map (two thirds of
  // the chunks read with a 16-pixel font are such rests). The map is a
  // function of the bytes and the widths alone, and is known by the font's
  // serial number and the bytes themselves.
  word_scan::ChunkMap map;
  uint64_t map_font = 0;  // the font's Serial; 0: no map kept
  // The ChunkPos of the chunk mapped whole (from its first byte), while the
  // map is of it; -1 otherwise: the rest of that chunk, moved to the front
  // of Line (TextDoc::MovedFrom), is known to be the map's end.
  int32_t map_pos = -1;
  // The widths of the font laid out last, as word bytes, made again only
  // for another font, and the widths of two word bytes (PairWidths).
  uint32_t widths[256];
  uint8_t pairs[256 * 256];
  bool has_pairs = false;
  uint64_t widths_font = 0;
  // The line feeds that fit below a page's first line, for the span and
  // font height they were worked out for.
  int feeds_span = -1, feeds_height = -1, feeds = 0;
  // The stream's buffered bytes after the line taken last (TakeLineMapped),
  // up to `view_end`, while TextDoc::FileMoves is still `view_moves`: the
  // next line is taken from there without asking the stream again. None: ask
  // it. The file's offset of a byte p there is view_offset + (p - view_base).
  const char* view = nullptr;
  const char* view_end = nullptr;
  const char* view_base = nullptr;
  int64_t view_offset = 0;
  uint32_t view_moves = 0;
  // Chunks mapped after they were read, chunks found in the kept map, and
  // chunks of a line end alone, which need no map (which the tests read).
  uint32_t chunks_mapped = 0, chunks_in_kept_map = 0, line_ends_alone = 0;
  // Lines taken straight from the stream's buffer and mapped as they were
  // taken (which the tests read too).
  uint32_t lines_taken_mapped = 0;
};

// RenderPage without drawing for `font`, whose TextWidth sums `widths`
// (TextWidthTableOf) and whose space has a width, from the window's cursor;
// `cache` is the text's. The document is left as the word reader would
// leave it where the page ends (Parse on the word that did not fit, as
// PushBackWord puts it); Line itself is only read. Returns 1 when the window
// was full, 0 when the text ended on this page.
int16_t LayoutByTable(TextDoc* doc, Window* window, const Font* font, const uint32_t* widths,
                      TableLayoutCache& cache);

}  // namespace kw
