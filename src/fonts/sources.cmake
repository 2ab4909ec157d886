# The fonts' sources (the font format, loading, drawing, the table of fonts,
# the list of text fonts, window titles), for the native and the browser's
# build alike. Paths are relative to this folder.
set(KW_FONTS_SOURCES font.cpp font_format.cpp font_table.cpp text_font_list.cpp window_title.cpp)
