# End-to-end tests: the real program binary under the test's X server, with
# its browser panes pointed at a local indicator server through http_proxy.
if(NOT TARGET mossbright)
    return()
endif()
mossbright_test(e2e_tests e2e mossbright_test_kit_session GTest::gtest_main)
target_compile_definitions(e2e_tests PRIVATE MOSSBRIGHT_BINARY="$<TARGET_FILE:mossbright>")
add_dependencies(e2e_tests mossbright)
