# The host's sources, for the native and the browser's build alike. Paths are
# relative to this folder. KW_HOST_NATIVE_SOURCES need libpng and zlib, which
# the browser's build goes without: pictures of the display, the headless host
# that writes them, and gzip-compressed files.
set(KW_HOST_SOURCES
  dos_drives.cpp dos_listing.cpp dos_names.cpp dos_path.cpp dos_stream.cpp
  file_io.cpp folder_cache.cpp host_dir.cpp key_script.cpp palmtop_host.cpp safe_files.cpp
  shown_text.cpp)
set(KW_HOST_NATIVE_SOURCES file_gz.cpp headless.cpp picture.cpp)
