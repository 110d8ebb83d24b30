# The version record of our own deliverables.
#
# Windows programs carry their version in a version resource; ours are ELF
# files, so the build writes the four-part version into an ELF note that the
# version reader of the platform layer (platform/win/version_info.h) finds:
#
#   qel_embed_version(<target> [VERSION a.b.c.d])
#
# adds a generated C source to the target whose only content is that note
# (section ".note.qel.version"; layout in platform/win/version_info.h). The
# version defaults to QEL_PRODUCT_VERSION; missing parts count as 0, and each
# part must lie between 0 and 65535.

set(QEL_PRODUCT_VERSION "1.0.0.0" CACHE STRING "Four-part version embedded in the deliverables")
set(QEL_VERSION_NOTE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version_note.c.in)

function(qel_embed_version target)
  cmake_parse_arguments(ARG "" "VERSION" "" ${ARGN})
  set(version "${QEL_PRODUCT_VERSION}")
  if(ARG_VERSION)
    set(version "${ARG_VERSION}")
  endif()
  string(REPLACE "." ";" parts "${version}")
  list(LENGTH parts count)
  if(count GREATER 4)
    message(FATAL_ERROR "qel_embed_version(${target}): '${version}' has more than four parts")
  endif()
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  foreach(part IN LISTS parts)
    if(NOT part MATCHES "^[0-9]+$" OR part GREATER 65535)
      message(FATAL_ERROR "qel_embed_version(${target}): '${version}' is not a version a.b.c.d (0..65535 each)")
    endif()
  endforeach()
  list(GET parts 0 QEL_VERSION_MAJOR)
  list(GET parts 1 QEL_VERSION_MINOR)
  list(GET parts 2 QEL_VERSION_RELEASE)
  list(GET parts 3 QEL_VERSION_BUILD)
  set(QEL_VERSION_TEXT "${QEL_VERSION_MAJOR}.${QEL_VERSION_MINOR}.${QEL_VERSION_RELEASE}.${QEL_VERSION_BUILD}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.c)
  configure_file(${QEL_VERSION_NOTE_TEMPLATE} ${source} @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()
