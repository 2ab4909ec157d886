# The tools' code that needs nothing but the C and C++ libraries, so that the
# browser's build (web/CMakeLists.txt) compiles it as the native build does:
# code pages and the text converter, the reader's page layout for the tools,
# the splitter, and the core of the book import (sniffing, encodings, plain
# texts, composing a book's text, licence frames, the library's naming and
# placing). Paths are relative to tools/.
set(KW_TOOL_CORE_SOURCES
  common/codepage.cpp common/transliterate.cpp common/convert.cpp common/file_io.cpp)
set(KW_READER_PAGE_SOURCES common/reader_page.cpp)
set(KW_SPLIT_SOURCES kwtext/split.cpp kwtext/headings.cpp)
set(KW_IMPORT_CORE_SOURCES
  import/book_import.cpp import/sniff.cpp import/licence.cpp import/html_prep.cpp import/checksum.cpp
  import/library.cpp import/library_config.cpp import/library_setup.cpp)
