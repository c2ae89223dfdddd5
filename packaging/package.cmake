# Installation and the Debian package. `cmake --install` puts the program
# in bin/, its manual in share/man/man1/ and the package's documents in
# share/doc/appgen/; `cpack -G DEB` builds appgen_<version>_<arch>.deb.
include(GNUInstallDirs)

set(APPGEN_MAINTAINER "ZEPHRiON App Generator maintainers <appgen@zephrion.example>")
set(APPGEN_PACKAGE_RELEASE 1)
set(APPGEN_PACKAGE_VERSION "${PROJECT_VERSION}-${APPGEN_PACKAGE_RELEASE}")

# Documents are stored compressed, without a timestamp, as Debian wants them.
find_program(GZIP gzip REQUIRED)
function(appgen_gzip source target)
  add_custom_command(OUTPUT ${target}
    COMMAND ${GZIP} -9nc ${source} > ${target}
    DEPENDS ${source}
    VERBATIM)
endfunction()

configure_file(${PROJECT_SOURCE_DIR}/man/appgen.1 ${PROJECT_BINARY_DIR}/appgen.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in
  ${PROJECT_BINARY_DIR}/changelog.Debian @ONLY)
appgen_gzip(${PROJECT_BINARY_DIR}/appgen.1 ${PROJECT_BINARY_DIR}/appgen.1.gz)
appgen_gzip(${PROJECT_BINARY_DIR}/changelog.Debian ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
add_custom_target(appgen_documents ALL
  DEPENDS ${PROJECT_BINARY_DIR}/appgen.1.gz ${PROJECT_BINARY_DIR}/changelog.Debian.gz)

install(TARGETS appgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/appgen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME appgen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${APPGEN_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "application forms of the art group ZEPHRiON")
set(CPACK_PACKAGE_DESCRIPTION
  "The App Generator of ZEPHRiON is a full-screen text program with which a\n"
  "candidate applies to join the art group as an artist, a courier, a\n"
  "distribution site or a coder. A menu over an ANSI-art picture leads through\n"
  "the questions of each form, and the answers are written to an application\n"
  "file in the current directory. A plain, line-by-line mode serves screen\n"
  "readers, braille displays and scripts.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${APPGEN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${APPGEN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
