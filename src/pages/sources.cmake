# The reader's pages for the PC side's sources, for the native and the
# browser's build alike. Paths are relative to this folder.
set(KW_PAGES_SOURCES reader_page.cpp)
