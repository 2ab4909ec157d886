# What the interactive frontends share: the host they are built on, the key
# buffer, the open text's name, the ending signals, the wake descriptor and
# the test hook. Paths are relative to this folder.
set(KW_FRONTENDS_SOURCES
  ending_signals.cpp interactive_host.cpp key_buffer.cpp text_name.cpp vram_for_tests.cpp wake.cpp)
