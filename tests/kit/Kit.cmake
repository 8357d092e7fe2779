# The test kit's own tests: the sandbox every test runs in, and the
# indicator server that the program's tests point it at. The sandbox's tests
# run ctest on this build (from a scratch directory, so that its log never
# meets the running ctest's) and the kit's wrappers directly.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
mossbright_test(kit_tests kit mossbright_test_kit_session PkgConfig::GIO GTest::gtest_main)
target_compile_definitions(kit_tests PRIVATE
    CTEST_COMMAND="${CMAKE_CTEST_COMMAND}"
    BUILD_DIR="${CMAKE_BINARY_DIR}"
    SANDBOX_SCRIPT="${MOSSBRIGHT_TEST_SANDBOX}"
    XVFB_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/support/with-xvfb.sh")
