# Installation and the Debian package. `cmake --install` puts the program
# in bin/, its manual in share/man/man1/, the package's documents in
# share/doc/appgen/ and the bash and zsh completions in share/; `cpack -G DEB` builds appgen_<version>_<arch>.deb.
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
# The Debian changelog is made from CHANGELOG.md, whose newest released
# version must be the project's.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.Debian
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/make-debian-changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    ${PROJECT_VERSION} ${APPGEN_PACKAGE_RELEASE} ${APPGEN_MAINTAINER}
    > ${PROJECT_BINARY_DIR}/changelog.Debian
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/make-debian-changelog
  VERBATIM)
appgen_gzip(${PROJECT_BINARY_DIR}/appgen.1 ${PROJECT_BINARY_DIR}/appgen.1.gz)
appgen_gzip(${PROJECT_BINARY_DIR}/changelog.Debian ${PROJECT_BINARY_DIR}/changelog.Debian.gz)

# The shell completions, made from the program's own --help, so that every
# option of its table is completed without editing them.
set(APPGEN_COMPLETION_DIR ${PROJECT_BINARY_DIR}/completion)
set(APPGEN_COMPLETIONS ${APPGEN_COMPLETION_DIR}/appgen.bash ${APPGEN_COMPLETION_DIR}/_appgen)
add_custom_command(OUTPUT ${APPGEN_COMPLETIONS}
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/completion/make-completion $<TARGET_FILE:appgen>
    ${APPGEN_COMPLETION_DIR}
  DEPENDS appgen ${PROJECT_SOURCE_DIR}/packaging/completion/make-completion
  VERBATIM)
add_custom_target(appgen_documents ALL
  DEPENDS ${PROJECT_BINARY_DIR}/appgen.1.gz ${PROJECT_BINARY_DIR}/changelog.Debian.gz
    ${APPGEN_COMPLETIONS})
if(APPGEN_TESTS)
  # Completing typed lines in bash and zsh: appgen's own, and a stand-in help
  # with the kinds of option the table may grow (files, directories, values
  # that may be left out).
  add_test(NAME shell_completion
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/completion/check-completion $<TARGET_FILE:appgen>
      ${APPGEN_COMPLETION_DIR} ${PROJECT_SOURCE_DIR}/packaging/completion/appgen.cases)
  set(APPGEN_SAMPLE_COMPLETION_DIR ${PROJECT_BINARY_DIR}/completion-sample)
  add_test(NAME shell_completion_sample_help
    COMMAND sh -c "\"$1\" \"$2\" \"$3\" && \"$4\" \"$2\" \"$3\" \"$5\"" sh
      ${PROJECT_SOURCE_DIR}/packaging/completion/make-completion
      ${PROJECT_SOURCE_DIR}/packaging/completion/sample-help ${APPGEN_SAMPLE_COMPLETION_DIR}
      ${PROJECT_SOURCE_DIR}/packaging/completion/check-completion
      ${PROJECT_SOURCE_DIR}/packaging/completion/sample.cases)
  set_tests_properties(shell_completion shell_completion_sample_help
    PROPERTIES SKIP_RETURN_CODE 77)
  # The README's and docs/'s shell recipes, run as a reader pastes them.
  add_test(NAME docs_recipes
    COMMAND ${PROJECT_SOURCE_DIR}/tools/check-recipes $<TARGET_FILE:appgen> ${PROJECT_SOURCE_DIR})
endif()

install(TARGETS appgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/appgen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${APPGEN_COMPLETION_DIR}/appgen.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME appgen)
install(FILES ${APPGEN_COMPLETION_DIR}/_appgen
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The telnet service: systemd's socket and service units, and an example for
# xinetd among the documents.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/appgen-telnet.socket
              ${PROJECT_SOURCE_DIR}/packaging/systemd/appgen-telnet@.service
  DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/xinetd/appgen-telnet
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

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
# The code's licence by its SPDX identifier; the pictures and texts the
# program shows are their authors' (packaging/copyright).
set(APPGEN_LICENSE_SPDX "MIT AND LicenseRef-ZEPHRiON-artwork AND LicenseRef-ZEPHRiON-texts")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RPM_PACKAGE_LICENSE ${APPGEN_LICENSE_SPDX})
include(CPack)
