# The seam's sources, for the native and the browser's build alike. Paths are
# relative to this folder.
set(KW_MACHINE_SOURCES machine.cpp)
