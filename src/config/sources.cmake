# The configuration's sources (KW.cfg read and written), for the native and the
# browser's build alike. Paths are relative to this folder.
set(KW_CONFIG_SOURCES config.cpp)
