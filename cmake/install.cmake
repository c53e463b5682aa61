# Installation: the program, its manual pages, its bash completion, the
# starter files, and the read-me, the documents of docs/, change log,
# licence and scheduling examples in the documentation directory. The
# Debian package (debian/) installs through these rules too.
include(GNUInstallDirs)

install(TARGETS tarnivello RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages are installed gzipped (as Debian wants them) when gzip is
# there, else as they are.
find_program(GZIP_PROGRAM gzip)
set(MANUAL_PAGES man/tarnivello.1 man/tn.cfg.5)
foreach(page ${MANUAL_PAGES})
  get_filename_component(page_name ${page} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page_name})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
  if(GZIP_PROGRAM)
    set(packed ${CMAKE_CURRENT_BINARY_DIR}/man/${page_name}.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${packed}
      DEPENDS ${source}
      COMMENT "Packing manual page ${page_name}")
    list(APPEND PACKED_PAGES ${packed})
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  else()
    install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endif()
endforeach()
if(PACKED_PAGES)
  add_custom_target(manual_pages ALL DEPENDS ${PACKED_PAGES})
endif()

# Where bash-completion looks for the completion of a command: a file named
# as the command.
install(FILES completion/tarnivello
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The documents the README links to, and its two pictures, beside it as in
# the checkout, so that its links hold once installed.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
# A systemd service and timer and a cron line, ready to copy.
install(FILES examples/tarnivello.service examples/tarnivello.timer examples/tarnivello.cron
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# Starter files to copy into a new board's directory: a quote list and a
# TN.CFG whose notes below its thirteen lines explain each one. They live
# outside the documentation directory, which minimal installs leave out.
install(FILES share/QUOTES.BBS share/TN.CFG DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnivello)
