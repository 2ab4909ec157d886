# The window frontend's sources. Paths are relative to this folder.
# KW_SDL_SOURCES: its keys, which the unit tests link; KW_SDL_MODULE_SOURCES:
# the host the module kw-sdl.so makes of them.
set(KW_SDL_SOURCES sdl_keys.cpp)
set(KW_SDL_MODULE_SOURCES sdl_host.cpp)
