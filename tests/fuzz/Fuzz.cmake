# Fuzz targets for the settings file and the pages built from it. With
# MOSSBRIGHT_FUZZ (clang, the whole build compiled with
# -fsanitize=fuzzer-no-link; scripts/fuzz.sh runs them) they link libFuzzer.
# Otherwise a small driver takes libFuzzer's place, so that every build
# replays the seed corpora in tests/fuzz/corpus as an ordinary test.
option(MOSSBRIGHT_FUZZ "Link the fuzz targets with libFuzzer (needs clang)" OFF)
if(MOSSBRIGHT_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MOSSBRIGHT_FUZZ needs clang")
endif()

set(FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(mossbright_fuzz_support STATIC ${FUZZ_DIR}/FuzzSupport.cpp ${FUZZ_DIR}/SettingsModel.cpp
                                          ${FUZZ_DIR}/GifLoaderModel.cpp)
target_link_libraries(mossbright_fuzz_support PUBLIC mossbright_core)
target_include_directories(mossbright_fuzz_support PUBLIC ${FUZZ_DIR})
if(MOSSBRIGHT_FUZZ)
    # Coverage of the checking code would only steer the fuzzer away from the
    # code under test and slow every run.
    target_compile_options(mossbright_fuzz_support PRIVATE -fno-sanitize=fuzzer-no-link)
endif()

# libFuzzer's memory bounds, per target (TARGET OPTION... a line).
file(STRINGS ${FUZZ_DIR}/memory-limits FUZZ_MEMORY_LIMITS REGEX "^[a-z_]+ ")

# name: the corpus directory; source: the target's file.
function(mossbright_fuzz_target name source)
    set(target ${name}_fuzz)
    set(corpus ${FUZZ_DIR}/corpus/${name})
    if(MOSSBRIGHT_FUZZ)
        set(limits)
        foreach(line ${FUZZ_MEMORY_LIMITS})
            if(line MATCHES "^${name} (.*)$")
                separate_arguments(limits UNIX_COMMAND "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        add_executable(${target} ${FUZZ_DIR}/${source})
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
        add_test(NAME fuzz_replay_${name} COMMAND ${target} -runs=0 ${limits} ${corpus})
    else()
        add_executable(${target} ${FUZZ_DIR}/${source} ${FUZZ_DIR}/FuzzReplayMain.cpp)
        add_test(NAME fuzz_replay_${name} COMMAND ${target} ${corpus})
    endif()
    target_link_libraries(${target} PRIVATE mossbright_fuzz_support)
    set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS fuzz)
endfunction()

mossbright_fuzz_target(settings_reader SettingsReaderFuzz.cpp)
mossbright_fuzz_target(round_trip RoundTripFuzz.cpp)
# Image bodies, decoded by the panes' browser.
mossbright_fuzz_target(image_decoder ImageDecoderFuzz.cpp)
target_link_libraries(image_decoder_fuzz PRIVATE mossbright_browser)
# Pages, from their bytes to the lines on the screen.
mossbright_fuzz_target(page_layout PageLayoutFuzz.cpp)
target_link_libraries(page_layout_fuzz PRIVATE mossbright_browser)
