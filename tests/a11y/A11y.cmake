# The windows as a screen reader reads them: over AT-SPI, from a reader in a
# process of its own, on a private session bus with the accessibility bus.
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0)
add_executable(atspi-tree ${CMAKE_CURRENT_SOURCE_DIR}/a11y/reader/AtspiTree.cpp)
target_link_libraries(atspi-tree PRIVATE PkgConfig::ATSPI)

set(display_wrapper ${MOSSBRIGHT_TEST_WRAPPER})
set(MOSSBRIGHT_TEST_WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/a11y/with-session-bus.sh)
mossbright_test(a11y_tests a11y mossbright_test_kit_gtk mossbright_test_kit_session)
set(MOSSBRIGHT_TEST_WRAPPER ${display_wrapper})
# The editor's test bench comes from the window tests.
target_sources(a11y_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui/EditorBench.cpp)
target_compile_definitions(a11y_tests PRIVATE ATSPI_TREE="$<TARGET_FILE:atspi-tree>")
add_dependencies(a11y_tests atspi-tree)

# The real program through Orca's ears: the screen reader on the same
# private buses, the program started as a user starts it.
if(TARGET mossbright)
    set(MOSSBRIGHT_TEST_WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/a11y/with-session-bus.sh)
    mossbright_test(screen_reader_tests a11y/orca mossbright_test_kit_session GTest::gtest_main)
    set(MOSSBRIGHT_TEST_WRAPPER ${display_wrapper})
    target_sources(screen_reader_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/ProgramUnderTest.cpp
                                               ${CMAKE_CURRENT_SOURCE_DIR}/e2e/InstallProgram.cpp)
    target_compile_definitions(screen_reader_tests PRIVATE MOSSBRIGHT_BINARY="$<TARGET_FILE:mossbright>")
    add_dependencies(screen_reader_tests mossbright)
endif()
