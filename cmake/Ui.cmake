# The windows and the toolkit half of the platform layer, built into one
# static library that the program and the window tests link; main.cpp alone
# stays outside it.
enable_language(C)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTKMM REQUIRED IMPORTED_TARGET gtkmm-3.0)
# Xlib itself, for the handler of a lost X server connection.
pkg_check_modules(XLIB REQUIRED IMPORTED_TARGET x11)

# The pictures of data/ are compiled into the program, so that it runs from
# whatever directory it is copied to. List a new picture in the XML file.
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
set(RESOURCE_XML ${CMAKE_SOURCE_DIR}/data/mossbright.gresource.xml)
set(RESOURCE_SOURCE ${GENERATED_DIR}/MossbrightResources.c)
execute_process(
    COMMAND ${GLIB_COMPILE_RESOURCES} --generate-dependencies
            --sourcedir=${CMAKE_SOURCE_DIR}/data ${RESOURCE_XML}
    OUTPUT_VARIABLE RESOURCE_FILES OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" RESOURCE_FILES "${RESOURCE_FILES}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RESOURCE_XML})
add_custom_command(
    OUTPUT ${RESOURCE_SOURCE}
    COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --manual-register
            --c-name=mossbright_resources --sourcedir=${CMAKE_SOURCE_DIR}/data
            --target=${RESOURCE_SOURCE} ${RESOURCE_XML}
    DEPENDS ${RESOURCE_XML} ${RESOURCE_FILES}
    COMMENT "Compiling the program's pictures into a resource bundle")
set_source_files_properties(${RESOURCE_SOURCE} PROPERTIES COMPILE_OPTIONS "-w")

file(GLOB UI_SOURCES CONFIGURE_DEPENDS src/ui/*.cpp src/platform/gtk/*.cpp src/browser/gtk/*.cpp)
add_library(mossbright_ui STATIC ${UI_SOURCES} ${RESOURCE_SOURCE})
target_link_libraries(mossbright_ui PUBLIC mossbright_core mossbright_browser PkgConfig::GTKMM
    PkgConfig::XLIB)

add_executable(mossbright src/main.cpp)
target_link_libraries(mossbright PRIVATE mossbright_ui)
# The executable's relative relocations packed (DT_RELR, glibc 2.36 and
# binutils 2.38 on): a few KiB of table instead of 170 KiB that the loader
# reads at every start and that then stays resident.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" MOSSBRIGHT_HAS_PACKED_RELOCATIONS)
if(MOSSBRIGHT_HAS_PACKED_RELOCATIONS)
    target_link_options(mossbright PRIVATE "-Wl,-z,pack-relative-relocs")
endif()
