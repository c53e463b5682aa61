# Installation (program, manual pages, change log) and the Debian package.
# The version comes from the VERSION file through project().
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

install(FILES CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnivello)
set(CPACK_PACKAGE_VENDOR "Tarnivello")
set(CPACK_PACKAGE_CONTACT "Tarnivello maintainers <maintainers@tarnivello.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "quote-of-the-day screens for bulletin-board systems")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Each run picks one line of QUOTES.BBS at random and writes a quote-of-the-day
screen for the board software to show callers: QUOTE.ANS with ANSI colours and
QUOTE.ASC in plain text, both with code page 437 box drawing and CR LF line
ends. Settings live in TN.CFG; the first run asks for them on the console.")
# The run-time libraries are found by dpkg-shlibdeps (dpkg-dev) when it is
# there; otherwise the minimums of the tool chain this is built with.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
endif()
include(CPack)
