# What `cmake --install` puts in place and what `cpack -G DEB` packs: the
# programs (installed by velgate_layer), the man pages of man/, the example
# COMSPEC, the demo installation and the documents.
#
#   bin/                     the programs
#   share/man/man1, man5     every man/*.1 and man/*.5, compressed
#   libexec/velgate/         velgate-comspec, velgate-enter-door
#   share/velgate/demo/      run-demo.sh and the demo installation
#   share/doc/velgate/       README.md, docs/*.md, velgate.doc, copyright, changelog.gz
#   share/lintian/overrides/ the package's lintian overrides

# Relative to the prefix, which the package sets anew (/usr).
set(VELGATE_DEMO_DIR ${CMAKE_INSTALL_DATADIR}/velgate/demo)

find_program(VELGATE_GZIP gzip REQUIRED)

# A page per program and one for the files; a new page in man/ is picked up
# by the next configure. The pages carry their version and date themselves, so
# that they read right from the source tree too (a test checks the version).
file(GLOB VELGATE_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
set(VELGATE_MAN_PAGES)
foreach(source ${VELGATE_MAN_SOURCES})
  get_filename_component(page ${source} NAME)
  string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${page})
  set(configured ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${source} ${configured} COPYONLY)
  add_custom_command(OUTPUT ${configured}.gz
                     COMMAND ${VELGATE_GZIP} -9nc ${configured} > ${configured}.gz
                     DEPENDS ${configured} ${source}
                     COMMENT "Compressing man page ${page}")
  list(APPEND VELGATE_MAN_PAGES ${configured}.gz)
  install(FILES ${configured}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The changelog, in the form Debian's tools read.
set(VELGATE_CHANGELOG ${PROJECT_BINARY_DIR}/doc/changelog)
string(TIMESTAMP VELGATE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${VELGATE_CHANGELOG} @ONLY)
add_custom_command(OUTPUT ${VELGATE_CHANGELOG}.gz
                   COMMAND ${VELGATE_GZIP} -9nc ${VELGATE_CHANGELOG} > ${VELGATE_CHANGELOG}.gz
                   DEPENDS ${VELGATE_CHANGELOG}
                   COMMENT "Compressing the changelog")
add_custom_target(velgate_docs ALL DEPENDS ${VELGATE_MAN_PAGES} ${VELGATE_CHANGELOG}.gz)

install(PROGRAMS ${PROJECT_SOURCE_DIR}/contrib/velgate-comspec ${PROJECT_SOURCE_DIR}/contrib/velgate-enter-door
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/velgate)

# The demo finds the installed programs from where it lies.
file(RELATIVE_PATH VELGATE_DEMO_TO_BIN /prefix/${VELGATE_DEMO_DIR} /prefix/${CMAKE_INSTALL_BINDIR})
file(RELATIVE_PATH VELGATE_DEMO_TO_LIBEXEC /prefix/${VELGATE_DEMO_DIR} /prefix/${CMAKE_INSTALL_LIBEXECDIR}/velgate)
# Kept out of build/demo, where run-demo.sh keeps the source tree's demo.
file(WRITE ${PROJECT_BINARY_DIR}/packaging/installed-paths
     "# Where run-demo.sh finds the installed programs, from its own directory.\n"
     "bindir=${VELGATE_DEMO_TO_BIN}\nlibexecdir=${VELGATE_DEMO_TO_LIBEXEC}\n")
install(PROGRAMS ${PROJECT_SOURCE_DIR}/contrib/demo/run-demo.sh DESTINATION ${VELGATE_DEMO_DIR})
install(FILES ${PROJECT_BINARY_DIR}/packaging/installed-paths DESTINATION ${VELGATE_DEMO_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/contrib/demo/install/ DESTINATION ${VELGATE_DEMO_DIR}/install
        PATTERN .keep EXCLUDE PATTERN DOORS EXCLUDE)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright ${VELGATE_CHANGELOG}.gz
              ${PROJECT_SOURCE_DIR}/docs/velgate.doc
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN *.md)

# lintian's overrides, each with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME velgate)

include(cmake/VelgatePackage.cmake)
