# The install: cmake --install BUILD [--prefix DIR] puts
#   bin/kw, bin/kwfont, bin/kwtext
#   lib/kw/frontends/kw-{sdl,term}.so     the frontend modules kw loads
#   share/kw/setup/                       the default set-up a library is made from
#   share/man/man1/{kw,kwfont,kwtext}.1.gz
#   share/applications/kw.desktop         opens EPUB, text and HTML files in KW's window
#   share/doc/kw/copyright, changelog.gz  as Debian has them (copyright format 1.0)
# and cpack -G DEB (in the build folder) makes a Debian package of the same.
include(GNUInstallDirs)
# Installing (and cpack, which installs first) never builds: the build is
# done before, and a package made while the tests run must not relink the
# programs under them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS kw kwfont kwtext RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(module IN ITEMS kw_sdl kw_term)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${KW_MODULE_INSTALL_DIR})
  endif()
endforeach()
if(TARGET kw_default_drive)
  # The set-up as the build made it; a reader's state that a run from the
  # build tree may have left there is no part of it.
  install(DIRECTORY ${KW_DOS_DIR}/ DESTINATION ${KW_SETUP_INSTALL_DIR}
          PATTERN "*.KWP" EXCLUDE PATTERN "KW.SAV" EXCLUDE PATTERN "*.KW$" EXCLUDE
          PATTERN ".*" EXCLUDE)
endif()

set(kw_man_pages)
foreach(page IN ITEMS kw kwfont kwtext)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/data/man/${page}.1 > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/data/man/${page}.1
    COMMENT "Packing the man page ${page}.1"
    VERBATIM)
  list(APPEND kw_man_pages ${out})
endforeach()
add_custom_target(kw_man_pages ALL DEPENDS ${kw_man_pages})
install(FILES ${kw_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/kw.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The copyright and the changelog, where Debian's tools look for them (the
# package is native: changelog.gz, not changelog.Debian.gz).
set(kw_changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${kw_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/data/debian/changelog > ${kw_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/debian/changelog
  COMMENT "Packing the changelog"
  VERBATIM)
add_custom_target(kw_changelog ALL DEPENDS ${kw_changelog})
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/copyright ${kw_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kw)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The KW developers <kw@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "book-style reader for texts, EPUB books and HTML pages")
# The long description, below the synopsis (CPack puts the summary first and
# writes each line as Debian does: after one space, an empty line as " .").
# One string: a list of strings would be joined with semicolons.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "KW shows a book page by page, like a book held in the hand, in bitmap\n"
    "fonts, in a window, in the terminal or in a browser, and comes back to the\n"
    "page left.\n"
    "\n"
    "kw BOOK imports a text, an EPUB book or an HTML page into the reader's own\n"
    "library; kwfont makes fonts for it and kwtext DOS texts.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
