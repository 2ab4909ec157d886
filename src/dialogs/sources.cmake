# The dialogs' sources, for the native and the browser's build alike. Paths are
# relative to this folder.
set(KW_DIALOGS_SOURCES file_selector.cpp message_box.cpp select_list.cpp)
