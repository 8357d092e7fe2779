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
