# Installing the manual page and the package documents, and the Debian
# package made by CPack (`cpack -G DEB` in the build tree gives
# vrex-setup_VERSION-RELEASE_ARCH.deb).

include(GNUInstallDirs)

# Who makes the package: its maintainer, the contact in the copyright file.
set(VREX_MAINTAINER "The vrex-setup authors <vrex-setup@users.noreply.github.com>")
# The Debian revision of this version; packaging/changelog's first entry is
# for PROJECT_VERSION-VREX_DEBIAN_RELEASE.
set(VREX_DEBIAN_RELEASE 1)
set(VREX_DEBIAN_VERSION ${PROJECT_VERSION}-${VREX_DEBIAN_RELEASE})

find_program(GZIP_PROGRAM gzip)

# vrex_install_gzipped(SOURCE NAME DESTINATION TARGET): installs SOURCE into
# DESTINATION as NAME.gz, compressed when the build runs with gzip -9n, as
# Debian keeps its manual pages and changelogs (-n leaves out the name and
# time stamp, so the package is reproducible). Without gzip, installs it as
# NAME, uncompressed.
function(vrex_install_gzipped source name destination target)
  if(GZIP_PROGRAM)
    # Made where it is installed, under the build tree.
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${destination})
    add_custom_command(
      OUTPUT ${dir}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${name}
      COMMAND ${GZIP_PROGRAM} -9 -n -f ${dir}/${name}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${dir}/${name}.gz)
    install(FILES ${dir}/${name}.gz DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
  endif()
endfunction()

vrex_install_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/docs/vrex-setup.1 vrex-setup.1
                     ${CMAKE_INSTALL_MANDIR}/man1 vrex-setup-man)
vrex_install_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog changelog.Debian
                     ${CMAKE_INSTALL_DOCDIR} vrex-setup-changelog)

# The copyright file, written from LICENSE.
set(VREX_COPYRIGHT ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright)
add_custom_command(
  OUTPUT ${VREX_COPYRIGHT}
  COMMAND ${CMAKE_COMMAND} -DLICENSE_FILE=${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
          -DOUTPUT=${VREX_COPYRIGHT} -DUPSTREAM_NAME=${PROJECT_NAME}
          -DUPSTREAM_CONTACT=${VREX_MAINTAINER}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/DebianCopyright.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/DebianCopyright.cmake
  COMMENT "Writing the Debian copyright file from LICENSE"
  VERBATIM)
add_custom_target(vrex-setup-copyright ALL DEPENDS ${VREX_COPYRIGHT})
install(FILES ${VREX_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The options' completion, where bash-completion looks for it by the command's name.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/vrex-setup.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vrex-setup)
# The themes that come with the program, under share/vrex-setup/themes,
# where it looks above its bin folder; copied beside the program in the
# build tree as well, where it looks first, so that the built program finds
# them without an install.
set(VREX_THEMES classic green-screen high-contrast monochrome paper)
foreach(theme ${VREX_THEMES})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/themes/${theme}.theme
                 ${CMAKE_BINARY_DIR}/share/vrex-setup/themes/${theme}.theme COPYONLY)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/themes/${theme}.theme
          DESTINATION ${CMAKE_INSTALL_DATADIR}/vrex-setup/themes)
endforeach()
# The lintian tags the package is known to raise on purpose, each with its reason.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vrex-setup)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vrex-setup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The vrex-setup authors")
set(CPACK_PACKAGE_CONTACT ${VREX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set the screen colours of the vrex.exe disassembler")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships its programs stripped.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VREX_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VREX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the program links (the C and C++ run-times, tinfo)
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

# Checked when cpack runs, not when the build is configured: the tools may
# come and go in between.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/PackageChecks.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/PackageChecks.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/PackageChecks.cmake)

include(CPack)
