# The shell's sources (start-up and the command loop), for the native and the
# browser's build alike. Paths are relative to this folder.
set(KW_SHELL_SOURCES command_loop.cpp startup.cpp)
