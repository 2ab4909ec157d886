# What the interactive frontends share (the key buffer, waiting, quitting, the
# ending signals). Paths are relative to this folder.
set(KW_FRONTENDS_SOURCES frontend_host.cpp)
