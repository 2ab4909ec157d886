# The book import's sources. The core (KW_BOOKS_CORE_SOURCES) needs only the C
# and C++ libraries and builds for the browser too (web/CMakeLists.txt): sniffing
# and encodings, plain texts, the steps of an import and the composition of a
# book's text, licence frames, the splitter and its headings, the library's
# naming and placing, the reading rules of HTML pages and EPUB books with the
# zip archive's directory. The readers (KW_BOOKS_READER_SOURCES) supply them
# the native parsers and inflater: zlib, expat and gumbo. Paths are relative
# to this folder.
set(KW_BOOKS_CORE_SOURCES
  book_import.cpp sniff.cpp licence.cpp html_prep.cpp checksum.cpp
  markup.cpp html_text.cpp zip.cpp epub.cpp
  split.cpp headings.cpp
  library.cpp library_config.cpp library_setup.cpp)
set(KW_BOOKS_READER_SOURCES readers.cpp)
