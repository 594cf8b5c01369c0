# Symbols of the Windows programs. The builds keep line tables and function
# descriptions (-g1, no local variables): enough to turn a crash dump's
# addresses into functions and source lines. Debug information does not
# change the code.
if(WIN32)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-g1>)
endif()

# plugin_split_debug_info(<target>): the program as shipped carries no
# symbols or debug sections; they move to <program>.debug beside it, which
# the program names in a .gnu_debuglink section (file name and CRC), so that
# a debugger reading a crash dump from an endpoint finds them. objcopy stamps
# the PE header it writes with the time in SOURCE_DATE_EPOCH, else now: 0,
# as the linker's --no-insert-timestamp leaves it (cmake/reproducible.cmake).
function(plugin_split_debug_info target)
  if(NOT WIN32)
    return()
  endif()
  set(program $<TARGET_FILE:${target}>)
  set(symbols $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.debug)
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug ${program} ${symbols}
    COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${symbols} ${program}
    VERBATIM)
endfunction()
