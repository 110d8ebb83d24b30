# The debug information of the deliverables in files of their own.
#
#   qel_split_debug_info(<target>)
#
# After each link of a program or library of the program folder, its debug
# information moves to "<file>.debug" beside it and the file keeps only a
# link to it (.gnu_debuglink), where debuggers look: the deliverable that is
# installed and copied is a fraction of its size (the menu program ~6 MB,
# not 64), and a debugger still finds everything. Only in build types with
# debug information. Call it before a POST_BUILD step that copies the file.
function(qel_split_debug_info target)
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
