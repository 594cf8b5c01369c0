# The Windows programs come out byte for byte the same from one commit,
# whichever folder holds the checkout or the build and whenever it runs:
# - source paths are written relative to the tree (src/main.cc); the logger
#   keeps only the last folder and the file of a caller's path, so log lines
#   read as before. The build folder, where the compiler runs, becomes ".",
#   so that a debugger started in a checkout finds src/main.cc there;
# - the linker writes no time stamp into the PE header;
# - the compile time of the version record is the commit's time
#   (common/app/CMakeLists.txt).
# GCC tries the mappings given last first, so the build folder's wins where
# it lies inside the tree.
if(NOT WIN32)
  return()
endif()

add_compile_options(
  $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>
  $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>)
add_link_options(LINKER:--no-insert-timestamp)
