# Header-only libraries from Debian packages. Their CMake configs name /usr/include,
# which must never reach a MinGW include path (glibc headers would shadow the
# Windows ones), so each library folder is exposed through a link of its own.
set(PLUGIN_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${PLUGIN_THIRD_PARTY_INCLUDE})
foreach(lib nlohmann CLI)
  if(NOT EXISTS /usr/include/${lib})
    message(FATAL_ERROR "/usr/include/${lib} is missing: run scripts/setup.sh")
  endif()
  file(CREATE_LINK /usr/include/${lib} ${PLUGIN_THIRD_PARTY_INCLUDE}/${lib} SYMBOLIC)
endforeach()
add_library(third_party_headers INTERFACE)
target_include_directories(third_party_headers SYSTEM INTERFACE ${PLUGIN_THIRD_PARTY_INCLUDE})
