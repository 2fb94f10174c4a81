# Run by CPack before it packs: a Debian package must not carry its own copy of
# ncursesw (lintian's embedded-library error), so a tree that links it in is refused.
if(CPACK_VELGATE_STATIC_CURSES)
  message(FATAL_ERROR "This build tree links ncursesw into the programs. Make the package from the "
                      "package preset: cmake --preset package && cmake --build --preset package && "
                      "cpack --preset package")
endif()
