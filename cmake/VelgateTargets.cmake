# Every layer is a static library of the .cpp files in its folder; the *_test.cpp
# files beside them make one test program per layer, and main.cpp (when present)
# is the program itself. Globbing keeps the build files out of everyday edits.
function(velgate_layer name)
  cmake_parse_arguments(ARG "STARTER" "PROGRAM" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(REMOVE_ITEM sources ${tests} ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_PROGRAM)
    add_executable(${ARG_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    target_link_libraries(${ARG_PROGRAM} PRIVATE ${name})
    set_target_properties(${ARG_PROGRAM} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
    if(ARG_STARTER AND VELGATE_STATIC_STARTERS)
      target_link_options(${ARG_PROGRAM} PRIVATE -static-pie)
      if(VELGATE_HAVE_NO_LINK_WARNINGS)
        target_link_options(${ARG_PROGRAM} PRIVATE -Wl,--no-warnings)
      endif()
    elseif(VELGATE_STATIC_PROGRAMS)
      target_link_options(${ARG_PROGRAM} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
    if(VELGATE_HARDENING)
      # The compilers' version notes: no use in a package (lintian's
      # binary-has-unneeded-section); strip keeps them.
      add_custom_command(TARGET ${ARG_PROGRAM} POST_BUILD
                         COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note $<TARGET_FILE:${ARG_PROGRAM}>
                         VERBATIM)
    endif()
    # Every program is installed, and has its man page man/<program>.1 (the
    # tests check that each one answers --help and has its page).
    install(TARGETS ${ARG_PROGRAM} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set_property(GLOBAL APPEND PROPERTY VELGATE_PROGRAMS ${ARG_PROGRAM})
  endif()
  if(tests AND VELGATE_TESTS)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} velgate_testkit ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "VELGATE_BIN=${PROJECT_BINARY_DIR}/bin")
  endif()
endfunction()
