# The debug information of the deliverables in files of their own.
#
#   qel_split_debug_info(<target> [NAME <file name>])
#
# After each link of a program or library of the program folder, its debug
# information moves to "<name>.debug" beside it and the file keeps only a
# link to it (.gnu_debuglink) and its build id: the deliverable that is
# installed and copied is a fraction of its size (the menu program ~3 MB,
# not 64), and a debugger still finds everything, in the build beside the
# file, and in an installation under /usr/lib/debug/.build-id/ by the build
# id (scripts/install-site --debug-info puts it there). <name> is the name
# the file is installed under (default: its own file name). Only in build
# types with debug information. Call it before a POST_BUILD step that copies
# the file.
function(qel_split_debug_info target)
  cmake_parse_arguments(ARG "" "NAME" "" ${ARGN})
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
    return()
  endif()
  if(ARG_NAME)
    set(debug_file $<TARGET_FILE_DIR:${target}>/${ARG_NAME}.debug)
  else()
    set(debug_file $<TARGET_FILE:${target}>.debug)
  endif()
  set_target_properties(${target} PROPERTIES QEL_DEBUG_FILE ${debug_file})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

#   qel_install_with_debug_info(<target> <destination> [RENAME <file name>] [COMPONENT <component>])
#
# Installs the program or library into <prefix>/<destination>, under the name
# given (the engine's platform name) or its own, readable by everybody
# (programs 0755, libraries 0644, as Debian installs them). The debug file
# qel_split_debug_info made for it goes to the component "debug" only, which
# a whole installation leaves out: `cmake --install --component debug` (or
# qel_install.cmake with CMAKE_INSTALL_COMPONENT=debug) lays it out as
# <prefix>/<destination>/<name>.debug, from where scripts/install-site takes
# it to the folder debuggers search by build id. The installed file carries
# no run path: the family's files load each other by absolute path, and Qt
# and the system's libraries come from the system's folders.
function(qel_install_with_debug_info target destination)
  cmake_parse_arguments(ARG "" "RENAME;COMPONENT" "" ${ARGN})
  if(NOT ARG_COMPONENT)
    set(ARG_COMPONENT Unspecified)
  endif()
  get_target_property(type ${target} TYPE)
  if(ARG_RENAME AND type STREQUAL "EXECUTABLE")
    install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${destination} RENAME ${ARG_RENAME}
      COMPONENT ${ARG_COMPONENT})
  elseif(ARG_RENAME)
    install(FILES $<TARGET_FILE:${target}> DESTINATION ${destination} RENAME ${ARG_RENAME}
      COMPONENT ${ARG_COMPONENT})
  else()
    install(TARGETS ${target} RUNTIME DESTINATION ${destination} LIBRARY DESTINATION ${destination}
      COMPONENT ${ARG_COMPONENT})
  endif()
  get_target_property(debug_file ${target} QEL_DEBUG_FILE)
  if(debug_file)
    install(FILES ${debug_file} DESTINATION ${destination} COMPONENT debug EXCLUDE_FROM_ALL)
  endif()
endfunction()
