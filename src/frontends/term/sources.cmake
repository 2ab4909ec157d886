# The terminal frontend's sources. Paths are relative to this folder.
# KW_TERM_SOURCES: its keys, queries and drawing, which the unit tests link;
# KW_TERM_MODULE_SOURCES: the host the module kw-term.so makes of them.
set(KW_TERM_SOURCES term_canvas.cpp term_graphics.cpp term_keys.cpp term_query.cpp)
set(KW_TERM_MODULE_SOURCES term_host.cpp)
