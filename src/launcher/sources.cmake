# The launcher's sources. Paths are relative to this folder.
set(KW_LAUNCHER_SOURCES books.cpp choose_frontend.cpp library.cpp main.cpp options.cpp)
