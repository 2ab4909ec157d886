# The book import's sources. The core (KW_BOOKS_CORE_SOURCES) needs only the C
# and C++ libraries and builds for the browser too (web/CMakeLists.txt): sniffing
# and encodings, plain texts, the steps of an import and the composition of a
# book's text, licence frames, the splitter and its headings, the library's
# naming and placing. The readers (KW_BOOKS_READER_SOURCES) need minizip, expat
# and gumbo. Paths are relative to this folder.
set(KW_BOOKS_CORE_SOURCES
  book_import.cpp sniff.cpp licence.cpp html_prep.cpp checksum.cpp
  split.cpp headings.cpp
  library.cpp library_config.cpp library_setup.cpp)
set(KW_BOOKS_READER_SOURCES readers.cpp html_text.cpp epub.cpp)
