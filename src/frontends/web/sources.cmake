# The web page's sources. Paths are relative to this folder. KW_WEB_SOURCES
# (its key table and book import) build natively too, for the unit tests;
# KW_WEB_PAGE_SOURCES, the page's host and entry point, only with Emscripten
# (web/CMakeLists.txt).
set(KW_WEB_SOURCES web_import.cpp web_keys.cpp)
set(KW_WEB_PAGE_SOURCES web_host.cpp web_main.cpp)
