# <build>/qel_install.cmake: installs what `cmake --install <build>` installs,
# but writes the list of the files it installed where the caller says, not
# into the build (`cmake --install` writes install_manifest.txt there, which
# fails on a read-only build or one of another user). scripts/install-site
# runs it:
#
#   cmake -DCMAKE_INSTALL_PREFIX=<prefix> -DQEL_INSTALL_MANIFEST=<file>
#         [-DCMAKE_INSTALL_COMPONENT=<component>] -P <build>/qel_install.cmake
#
# The file lists one installed path a line. It runs the install scripts of
# the top folder's subfolders (each runs its own subfolders); the top folder
# itself installs nothing. Call qel_write_install_script() after the last
# add_subdirectory().
function(qel_write_install_script)
  get_property(subdirs DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  set(text "# Made by cmake/QelInstallScript.cmake; see there.\n")
  string(APPEND text "if(NOT QEL_INSTALL_MANIFEST)\n")
  string(APPEND text "  message(FATAL_ERROR \"QEL_INSTALL_MANIFEST is not set\")\n")
  string(APPEND text "endif()\n")
  foreach(dir IN LISTS subdirs)
    get_property(bin DIRECTORY ${dir} PROPERTY BINARY_DIR)
    string(APPEND text "include(\"${bin}/cmake_install.cmake\")\n")
  endforeach()
  string(APPEND text "string(REPLACE \";\" \"\\n\" QEL_INSTALLED \"\${CMAKE_INSTALL_MANIFEST_FILES}\")\n")
  string(APPEND text "file(WRITE \"\${QEL_INSTALL_MANIFEST}\" \"\${QEL_INSTALLED}\\n\")\n")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/qel_install.cmake CONTENT "${text}" @ONLY)
endfunction()
