# The reader's sources, for the native and the browser's build alike. Paths are
# relative to this folder.
set(KW_READER_SOURCES
  bookmarks.cpp layout_by_calls.cpp layout_by_table.cpp open_delete.cpp page_draw.cpp
  page_index.cpp page_layout.cpp page_scan.cpp status_line.cpp status_text.cpp text_doc.cpp
  text_view.cpp)
