# The text converter's sources, for the native build (CMakeLists.txt here) and
# the browser's (web/CMakeLists.txt) alike. Paths are relative to this folder.
set(KW_CONVERT_SOURCES codepage.cpp transliterate.cpp convert.cpp)
