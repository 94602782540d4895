# Given as CMAKE_PROJECT_INCLUDE to the build of any commit, adds the reader
# tools of this folder to it (compare_readers.py).
add_subdirectory(${CMAKE_CURRENT_LIST_DIR} kelvatun_reader_tools)
