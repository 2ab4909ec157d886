# The display's sources (the palmtop's screen, windows), for the native and the
# browser's build alike. Paths are relative to this folder.
set(KW_DISPLAY_SOURCES palmtop.cpp window.cpp)
