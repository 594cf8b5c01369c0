# Hardening of every Windows program and DLL of the tree. The plugin runs as
# SYSTEM, so an overrun must end the process rather than steer it: a stack
# protector on functions with arrays or address-taken locals, and the C
# library's fortified calls (MinGW-w64's headers, libssp's checked copies).
# Both report a failure through a run time: the plugin program links its own
# (common/pluginUtils/windows/stack_guard.cc), the test programs libssp's,
# which the compiler driver adds when it sees -fstack-protector-strong at
# link time. The address-space layout and data-execution marks are the
# linker's defaults today; stating them keeps a changed default or a stray
# flag from dropping them.

# plugin_no_seh(<target>): marks a 32-bit program that registers no structured
# exception handler of its own, so that Windows calls no handler inside it (a
# forged exception record on the stack then leads nowhere). GCC's 32-bit
# MinGW code unwinds with DWARF tables and the runtime it links sets only
# vectored handlers and the top-level filter, which the mark does not cover;
# tests/release/test_pe_headers.py keeps the program free of %fs:0 frames.
function(plugin_no_seh target)
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE LINKER:--no-seh)
  endif()
endfunction()

if(NOT WIN32)
  return()
endif()

add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>
                    $<$<COMPILE_LANGUAGE:C,CXX>:-D_FORTIFY_SOURCE=2>)
add_link_options(-fstack-protector-strong LINKER:--dynamicbase LINKER:--nxcompat)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_link_options(LINKER:--high-entropy-va)
endif()
