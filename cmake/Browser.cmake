# The small browser the panes are: page text, layout and drawing (litehtml
# through cairo and pango) and image fetching (libsoup 3, decoded by
# gdk-pixbuf). It needs no window system, so the core-only builds (sanitizers,
# fuzzing) build and test it too; its widget lives in src/browser/gtk and is
# part of mossbright_ui.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROWSER_DEPS REQUIRED IMPORTED_TARGET
    pangocairo cairo gdk-pixbuf-2.0 libsoup-3.0 gio-2.0)
find_package(litehtml REQUIRED)

file(GLOB BROWSER_SOURCES CONFIGURE_DEPENDS src/browser/*.cpp)
add_library(mossbright_browser STATIC ${BROWSER_SOURCES})
target_link_libraries(mossbright_browser PUBLIC mossbright_core PkgConfig::BROWSER_DEPS
    litehtml-static gumbo)
# The version the image session names itself with to services, from the
# project's; the browser library stays free of ui/, where ProgramInfo.h is.
target_compile_definitions(mossbright_browser PRIVATE MOSSBRIGHT_VERSION="${PROJECT_VERSION}")
