# The windows and the toolkit half of the platform layer, built into one
# static library that the program and the window tests link; main.cpp alone
# stays outside it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTKMM REQUIRED IMPORTED_TARGET gtkmm-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

file(GLOB UI_SOURCES CONFIGURE_DEPENDS src/ui/*.cpp src/platform/*.cpp)
list(REMOVE_ITEM UI_SOURCES
    ${CMAKE_SOURCE_DIR}/src/platform/ProgramDirectory.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/PrivateDirectory.cpp)
add_library(mossbright_ui STATIC ${UI_SOURCES})
target_link_libraries(mossbright_ui PUBLIC mossbright_core PkgConfig::GTKMM PkgConfig::WEBKIT)

if(EXISTS ${CMAKE_SOURCE_DIR}/src/main.cpp)
    add_executable(mossbright src/main.cpp)
    target_link_libraries(mossbright PRIVATE mossbright_ui)
endif()
