// Page layout's layout-only engine by the font's width table.
#include "reader/layout_by_table.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/window.h"
#include "fonts/font.h"
#include "reader/page_layout.h"
#include "reader/text_doc.h"

namespace kw {
namespace {

// The widths of `font` as word bytes, and of two (PairWidths), made again
// only for another font.
void KeepWidthsOf(TableLayoutCache& cache, const Font* font, const uint32_t* widths) {
  if (cache.widths_font == font->Serial) return;
  word_scan::WordByteWidths(widths, cache.widths);
  cache.has_pairs = word_scan::PairWidths(cache.widths, cache.pairs);
  cache.widths_font = font->Serial;
}

// Where Line[0] lies in the kept map when the chunk just read into Line,
// `length` characters and its terminator, is the end of the kept chunk from
// the map's first byte on; -1 when it is not. (A chunk with a zero byte
// among its characters is never the end of a mapped one, which ends at its
// first.)
long PlaceInKeptMap(const TableLayoutCache& cache, const TextDoc* doc, size_t length,
                    const Font* font) {
  const word_scan::ChunkMap& map = cache.map;
  if (cache.map_font != font->Serial || length > map.length) return -1;
  size_t origin = map.length - length;
  if (origin < map.from) return -1;
  // The rest of the chunk mapped whole, moved to the front of Line, from
  // where the map says: its bytes are the map's end, as they were read.
  if (doc->MovedFrom >= 0 && doc->MovedFrom == cache.map_pos &&
      static_cast<int64_t>(origin) == int64_t{doc->ChunkPos} - doc->MovedFrom) {
    return static_cast<long>(origin);
  }
  // The first byte first: a chunk that is not the rest of the kept one
  // (the next line of the text) mostly differs there.
  const char* line = doc->Line;
  if (line[0] != map.bytes[origin] || std::memcmp(line, map.bytes + origin, length + 1) != 0) {
    return -1;
  }
  return static_cast<long>(origin);
}

// The map of the chunk in Line from its byte `from` on, for a chunk just read
// (`read` characters) or one being gone on with (`read` 0): the kept map when
// the chunk is the end of the kept one, else a map made now and kept. Returns
// where Line[0] lies in the kept map.
size_t MapOfChunk(TableLayoutCache& cache, const TextDoc* doc, size_t from, int read,
                  const Font* font, const uint32_t* widths) {
  const char* line = doc->Line;
  long place = read > 0 ? PlaceInKeptMap(cache, doc, static_cast<size_t>(read), font) : -1;
  if (place >= 0) {
    ++cache.chunks_in_kept_map;
    return static_cast<size_t>(place);
  }
  KeepWidthsOf(cache, font, widths);
  word_scan::MapChunk(line, from, cache.widths, cache.has_pairs ? cache.pairs : nullptr,
                      cache.map);
  cache.map_font = font->Serial;
  // Whole: from its first byte, as read, to its end (no zero byte before).
  cache.map_pos = from == 0 && read > 0 && doc->MovedFrom < 0 &&
                          cache.map.length == static_cast<size_t>(read)
                      ? doc->ChunkPos
                      : -1;
  ++cache.chunks_mapped;
  return 0;
}

// Takes the next line of the text straight from the stream's buffer and
// maps it in the same pass (from its first byte, at 0 in the map), for a
// line that lies whole in the buffer, ends in LF or CR LF with no other CR
// and no zero byte, and fits a chunk: the chunk that ReadNextChunk would
// read, with ChunkPos, Parse and LineAsRead as it leaves them. Its bytes are
// marked and copied into Line and the map while the line's end is looked
// for, instead of being searched and copied by the stream, then marked and
// copied again (only when no chunk waits in Line). An empty line is taken
// as it is, without a map. Returns the chunk's characters, or 0 when the
// line is left to ReadNextChunk (Line and the kept map may then have been
// written over, and no map is kept).
int TakeLineMapped(TextDoc* doc, TableLayoutCache& cache, const Font* font,
                   const uint32_t* widths) {
#if defined(__SSE2__)
  constexpr int64_t kMaxChunkPos = 0x7FFFFFFF;  // positions are 32-bit
  // Room to look at whole blocks of 16 as far as a chunk's line end can lie.
  constexpr size_t kLook = 16 * 17;
  const char* bytes = cache.view;
  if (bytes == nullptr || cache.view_moves != doc->FileMoves ||
      static_cast<size_t>(cache.view_end - bytes) < kLook) {
    if (doc->BytesTaken != 0) {
      doc->File->Skip(doc->BytesTaken);
      doc->BytesTaken = 0;
    }
    int64_t offset = 0;
    const size_t avail = doc->File->Buffered(&bytes, &offset);
    cache.view = nullptr;
    if (avail < kLook || offset < 0) return 0;
    cache.view_end = bytes + avail;
    cache.view_base = bytes;
    cache.view_offset = offset;
    cache.view_moves = doc->FileMoves;
  }
  const int64_t start = cache.view_offset + (bytes - cache.view_base);
  cache.view = nullptr;  // until this line is taken
  if (start > kMaxChunkPos) return 0;
  char* const line = doc->Line;
  size_t taken = 0;  // bytes of the file, the line end's too
  size_t n = 1;      // the chunk's characters
  if (bytes[0] == '\n' || (bytes[0] == '\r' && bytes[1] == '\n')) {
    taken = bytes[0] == '\n' ? 1 : 2;
    line[0] = '\n';
    line[1] = '\0';
  } else {
    KeepWidthsOf(cache, font, widths);
    word_scan::ChunkMap& map = cache.map;
    cache.map_font = 0;  // written over from here on
    uint8_t* marks = reinterpret_cast<uint8_t*>(map.blanks);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i sp = _mm_set1_epi8(' ');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    static_assert(kChunkChars + 1 <= 256 && 256 <= kLineBytes, "a chunk's blocks lie in Line");
    size_t i = 0;
    unsigned stops = 0;
    for (; i < 256; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line + i), x);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(map.bytes + i), x);
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, cr));
      const __m128i blanks =
          _mm_or_si128(ends, _mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, sp)));
      const uint16_t bits = static_cast<uint16_t>(_mm_movemask_epi8(blanks));
      std::memcpy(marks + i / 8, &bits, sizeof bits);
      stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(ends, _mm_cmpeq_epi8(x, zero))));
      if (stops != 0) break;
    }
    if (stops == 0) return 0;  // no line end in a chunk's room
    const size_t end = i + static_cast<size_t>(std::countr_zero(stops));
    if (end + 1 > static_cast<size_t>(kChunkChars)) return 0;  // a chunk takes part of it
    if (bytes[end] == '\n') {
      taken = end + 1;
    } else if (bytes[end] == '\r' && bytes[end + 1] == '\n') {
      taken = end + 2;
    } else {
      return 0;  // a carriage return of its own, or a zero byte
    }
    n = end + 1;
    line[end] = map.bytes[end] = '\n';  // marked: LF and CR alike
    line[n] = map.bytes[n] = '\0';
    map.from = 0;
    map.length = n;
    map.blanks[n / 64] |= ~uint64_t{0} << (n % 64);  // nothing from the end on
    word_scan::SumWidths(line, 0, n, cache.widths, cache.has_pairs ? cache.pairs : nullptr,
                         map.sums);
    cache.map_font = font->Serial;
    cache.map_pos = static_cast<int32_t>(start);
    ++cache.lines_taken_mapped;
  }
  doc->BytesTaken += static_cast<uint32_t>(taken);  // told the stream when it is next used
  cache.view = bytes + taken;
  doc->ChunkPos = static_cast<int32_t>(start);
  doc->LineAsRead = static_cast<int16_t>(n);  // LineWaiting is none here
  doc->MovedFrom = -1;
  doc->Parse = line;
  return static_cast<int>(n);
#else
  (void)doc;
  (void)cache;
  (void)font;
  (void)widths;
  return 0;
#endif
}

// How many line feeds fit on a page whose first line lies `span` rows above
// the client's bottom, in a font `height` rows tall: LineFeed moves down
// while the line after the cursor's fits whole. Worked out once for the
// window and font of the pages laid out, not a division a page.
int FeedsBelow(TableLayoutCache& cache, int span, int height) {
  if (span != cache.feeds_span || height != cache.feeds_height) {
    cache.feeds_span = span;
    cache.feeds_height = height;
    cache.feeds = span >= 2 * height ? (span - 2 * height) / height + 1 : 0;
  }
  return cache.feeds;
}

// The running values of a page in layout-only mode.
struct PageRun {
  int left, right;
  int space;       // TextWidth(font, " "), above 0 here
  int x;           // the cursor: an int, which may pass the right edge
  int feeds_left;  // the line feeds that still fit
  // The room of a whole line less the space after a word: what a word that
  // goes first on a line leaves, worked out once a page.
  int64_t line_room = int64_t{right} - left - space;
  bool after_end_of_line = false;  // the previous event on this page was EndOfLine

  // An end-of-line event: a line break when it follows another, false when
  // no further line fits.
  bool EndOfLine() {
    if (!after_end_of_line) {
      after_end_of_line = true;
      return true;
    }
    if (feeds_left == 0) return false;
    --feeds_left;
    x = left;
    return true;
  }
};

// Where placing the words of a chunk stopped: the end of the last word
// placed (the chunk's length + 2 for none), or of the word for which no
// line was left.
struct Placed {
  size_t end;
  bool page_full;
};

// Places the words of the kept map from its byte `at` on, from the cursor:
// a word that is not the first on its line and does not fit strictly left
// of the right edge goes first on the next line (WrapLine), while a line
// feed is left. The cursor is left after the last word placed.
//
// Without a branch a word: whether a word fits is the least predictable
// decision of the page. The room before the right edge is kept in the
// running sum's terms (`limit`: the room plus the sum at the end of the
// word before), so that a word costs one comparison of its end's sum and
// one selection, and its width is never worked out: a word of width w fits
// in room r when sum + w < sum + r. In 64 bits, so that nothing wraps.
// TextWidth caps a width at 32767; the sums are not capped here, which
// decides nothing differently: a word that wide never fits after another,
// and a line's cursor is stored capped.
[[gnu::always_inline]] inline Placed PlaceWords(const TableLayoutCache& cache, size_t at,
                                                PageRun& run) {
  const word_scan::ChunkMap& map = cache.map;
  word_scan::WordEnds ends(map, at);
  uint64_t sum = word_scan::SumAt(map, cache.widths, at);  // at the word before's end
  // After the word before, or first on the next line (the room of a whole
  // line, which the first word of an empty line also has).
  const uint64_t line_room = static_cast<uint64_t>(run.line_room);
  uint64_t limit = static_cast<uint64_t>(int64_t{run.right} - run.x) + sum;
  unsigned bit;  // a word's end, as its place in the block of WordEnds
  // A cursor at the line's start places its first word there, without a
  // line feed; after any word the cursor is past the line's start, a space
  // having a width.
  if (run.x <= run.left && ends.NextInBlock(bit)) {
    const uint64_t sum_at_end = ends.SumAtEnd(bit);
    limit = sum_at_end >= limit ? sum + line_room : limit - run.space;
    sum = sum_at_end;
  }
  while (ends.NextInBlock(bit)) {
    const uint64_t sum_at_end = ends.SumAtEnd(bit);
    const bool reaches_edge = sum_at_end >= limit;
    run.feeds_left -= reaches_edge;
    if (run.feeds_left < 0) [[unlikely]] {  // no line is left for this word
      run.feeds_left = 0;
      run.x = static_cast<int>(run.right - static_cast<int64_t>(limit - sum));
      return {ends.Base() + bit, true};
    }
    limit = reaches_edge ? sum + line_room : limit - run.space;
    sum = sum_at_end;
  }
  run.x = static_cast<int>(run.right - static_cast<int64_t>(limit - sum));
  return {word_scan::LastWordEnd(map, at), false};
}

}  // namespace

// Layout-only mode for a font whose TextWidth sums its width table and
// whose space has a width: the same events as the word reader gives, taken
// from each chunk's map (chunk_map.h) instead of by cutting words out of
// Line, and the same decisions. The document is left as the word reader
// would leave it where the page ends: ChunkPos, and Parse on the word that
// did not fit (as PushBackWord puts it) or where the closing end of line
// left it. Line itself is only read, which the word reader going on from
// Parse cannot tell: it reads the same words from there.
//
// The line feeds are counted rather than made one by one: how many lines
// fit below the cursor is known at the start, and the window's cursor is
// stored once, where LineFeed would have left it, when the page ends.
int16_t LayoutByTable(TextDoc* doc, Window* window, const Font* font, const uint32_t* widths,
                      TableLayoutCache& cache) {
  const int height = font->Height;
  const int top = window->CursorY;
  const int feeds = FeedsBelow(cache, window->ClientBottom - top, height);
  PageRun run{window->ClientLeft, window->ClientRight, static_cast<int>(widths[' ']),
              window->CursorX, feeds};
  char* const line = doc->Line;
  // Where the page ends: the cursor as the line feeds so far left it.
  auto finish = [&](int16_t result) {
    window->CursorX = ClampCursor(run.x);
    window->CursorY = static_cast<int16_t>(top + (feeds - run.feeds_left) * height);
    return result;
  };
  for (;;) {
    char* p = doc->Parse;
    int read = 0;                       // a chunk's length as read, or 0
    bool mapped = false;                // mapped while it was read
    if (p == nullptr || *p == '\0') {  // a new chunk, as NextWord reads it
      if (doc->LineWaiting == 0) read = TakeLineMapped(doc, cache, font, widths);
      if (read > 0) {
        mapped = line[0] != '\n';
      } else {
        read = word_scan::ReadNextChunk(doc);
      }
      if (read == 0) return finish(0);  // EndOfText
      p = line;
      // A chunk that begins with a line end: an end of line with Parse on
      // it, and one more when the line end has been passed as a delimiter.
      if (line[0] == '\n') {
        if (!run.EndOfLine()) return finish(1);
        if (read == 1) {
          // The chunk is the line end alone (an empty line, mostly): no word
          // to find, and no map to make or look up.
          doc->Parse = line + 1;
          ++cache.line_ends_alone;
          if (!run.EndOfLine()) return finish(1);
          continue;
        }
      }
    }
    // The chunk's words from p, in the map at `at`.
    const size_t from = static_cast<size_t>(p - line);
    const size_t origin = mapped ? 0 : MapOfChunk(cache, doc, from, read, font, widths);
    const size_t at = from + origin;
    const size_t n = cache.map.length;
    const Placed placed = PlaceWords(cache, at, run);
    if (placed.page_full) [[unlikely]] {
      // Parse on the first byte of the word that did not fit, as
      // PushBackWord leaves it.
      size_t start = word_scan::WordStart(cache.map, at, placed.end);
      doc->Parse = doc->LastWord = line + (start - origin);
      return finish(1);
    }
    if (placed.end != n + 2) run.after_end_of_line = false;  // the chunk held a word
    // After the chunk's last word: a new chunk next when the word ran to the
    // chunk's end or only its delimiter is left; an end of line when more
    // delimiters are left, or when the chunk held no word.
    if (placed.end == n) {
      doc->Parse = nullptr;  // the chunk ends inside this word
    } else {
      doc->Parse = line + (n - origin);
      if (placed.end + 1 != n && !run.EndOfLine()) return finish(1);
    }
  }
}

}  // namespace kw
