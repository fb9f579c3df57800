# Installing the manual page, and the Debian package made by CPack
# (`cpack -G DEB` in the build tree gives vrex-setup_VERSION_ARCH.deb).

include(GNUInstallDirs)

# The manual page is installed compressed with gzip -9n, as Debian keeps
# them (-n leaves out the name and time stamp, so the package is
# reproducible); without gzip it is installed as it is.
set(VREX_MAN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/docs/vrex-setup.1)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(VREX_MAN_COPY ${CMAKE_CURRENT_BINARY_DIR}/man/vrex-setup.1)
  add_custom_command(
    OUTPUT ${VREX_MAN_COPY}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${VREX_MAN_PAGE} ${VREX_MAN_COPY}
    COMMAND ${GZIP_PROGRAM} -9 -n -f ${VREX_MAN_COPY}
    DEPENDS ${VREX_MAN_PAGE}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(vrex-setup-man ALL DEPENDS ${VREX_MAN_COPY}.gz)
  install(FILES ${VREX_MAN_COPY}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${VREX_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vrex-setup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vrex-setup developers")
set(CPACK_PACKAGE_CONTACT "vrex-setup developers <vrex-setup@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set the screen colours of the vrex.exe disassembler")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships its programs stripped.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "vrex-setup developers <vrex-setup@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the program links (the C and C++ run-times, ncursesw)
# are found by dpkg-shlibdeps, from the dpkg-dev package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; CPack puts the summary above it and indents it as
# the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "vrex-setup sets the screen colours of vrex.exe, a text-mode 8080/Z80
disassembler that keeps the colours of its 21 screen elements in a block
inside its own executable. It paints a mock-up of the disassembler's
screens in those colours, lets you walk a menu of screen elements and pick
a new colour for any of them on a 16 x 8 palette, and writes the 21 bytes
back in place when you save. It runs in any terminal of at least 80 x 25.")

include(CPack)
