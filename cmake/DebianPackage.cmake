# The Debian package: `ninja deb` (cpack --config CPackDeb.cmake) in the build
# folder makes saver_<version>_<arch>.deb with the player, saverpack, the Flash engine,
# the studio with its menu entry and icon, and the man pages, installed under /usr. The libraries the programs link are
# found by dpkg-shlibdeps; what they load only at run time is named here.

find_program(SAVER_GZIP gzip)
set(SAVER_MAN_PAGES saver.1 saverpack.1)
set(SAVER_MAN_OUTPUTS)
foreach(page ${SAVER_MAN_PAGES})
  set(source ${CMAKE_SOURCE_DIR}/docs/man/${page})
  set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
  # -n: no name or time stamp inside, so the package is the same each build.
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${SAVER_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  list(APPEND SAVER_MAN_OUTPUTS ${output})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${SAVER_MAN_OUTPUTS})
install(FILES ${SAVER_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's description for cpack, written by hand and under a name of its
# own: include(CPack) or a CPackConfig.cmake in the build folder would claim
# the target name of the package library.
set(SAVER_CPACK_CONFIG ${CMAKE_BINARY_DIR}/CPackDeb.cmake)
file(CONFIGURE OUTPUT ${SAVER_CPACK_CONFIG} @ONLY CONTENT [[
set(CPACK_GENERATOR DEB)
set(CPACK_CMAKE_GENERATOR "@CMAKE_GENERATOR@")
set(CPACK_INSTALL_CMAKE_PROJECTS "@CMAKE_BINARY_DIR@;saver;ALL;/")
set(CPACK_PACKAGE_DIRECTORY "@CMAKE_BINARY_DIR@")
set(CPACK_PACKAGE_NAME saver)
set(CPACK_PACKAGE_VERSION "@PROJECT_VERSION@")
set(CPACK_PACKAGE_FILE_NAME "saver-@PROJECT_VERSION@")
set(CPACK_PACKAGE_VENDOR saver)
set(CPACK_PACKAGE_CONTACT "saver maintainers <saver@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-contained full-screen screen-saver player")
set(CPACK_PACKAGE_DESCRIPTION "A player of screen savers that carry their own pictures, videos, \
Flash movies and music, with saverpack and Saver Studio, which make such savers and install them \
for xscreensaver.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the media engine
# (dlopen), the web engine's helper process of the Flash engine, the caption
# font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmpv2, libqt6webenginecore6-bin, fonts-dejavu-core")
# The platform plugin for Wayland sessions; X11's comes with Qt's GUI library.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
]])
add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${SAVER_CPACK_CONFIG}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Making the Debian package" VERBATIM)
add_dependencies(deb saver saverpack saverflash man_pages)
if(TARGET saver-studio)
  add_dependencies(deb saver-studio)
endif()
