# The Debian package, with CPack's DEB generator, from the package preset's tree:
#   cmake --preset package && cmake --build --preset package && cpack --preset package
# (or `cpack -G DEB` in build-package/). Debian wants ncursesw as the shared
# library it ships, so that tree links it shared (VELGATE_STATIC_CURSES=OFF)
# and keeps only the C++ runtime built in; a tree with ncursesw built in
# refuses to make a package. The dependencies follow from how the programs are
# linked (dpkg-shlibdeps): the C library and ncursesw; the terminfo entries
# ncursesw reads come from ncurses-base (the common terminals) and
# ncurses-term (the rest).
set(CPACK_PACKAGE_NAME velgate)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Velgate developers")
set(CPACK_PACKAGE_CONTACT ${VELGATE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "door manager for BBS sysops")
set(CPACK_PACKAGE_DESCRIPTION
    "Velgate stands in front of the doors of a BBS: from a door's limits (plays
per day, wait between entries, minutes per play) and the caller's log it
decides whether the caller may enter, tells the caller, shows the sysop a
status screen, writes the drop file the door expects (DORINFOn.DEF,
CALLINFO.BBS, CHAIN.TXT, PCBOARD.SYS) and runs the door's commands. velrank
writes a door popularity bulletin. The files are those of the DOS programs,
byte for byte.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ncurses-base (>= 6)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ncurses-term")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_VELGATE_STATIC_CURSES ${VELGATE_STATIC_CURSES})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/VelgatePackageCheck.cmake)
include(CPack)
