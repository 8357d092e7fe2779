# The small browser the panes are: page text, layout and drawing (litehtml
# through cairo and pango) and image fetching (libsoup 3, decoded by
# gdk-pixbuf). It needs no window system, so the core-only builds (sanitizers,
# fuzzing) build and test it too; its widget lives in src/browser/gtk and is
# part of mossbright_ui.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROWSER_DEPS REQUIRED IMPORTED_TARGET
    pangocairo cairo gdk-pixbuf-2.0 libsoup-3.0 gio-2.0)
find_package(litehtml REQUIRED)
# gmodule-2.0.pc, which libsoup's requires, asks for --export-dynamic, for
# programs that look their own functions up by name; this one does not, and
# exporting every symbol only makes the executable's tables larger.
get_target_property(BROWSER_LINK_OPTIONS PkgConfig::BROWSER_DEPS INTERFACE_LINK_OPTIONS)
list(REMOVE_ITEM BROWSER_LINK_OPTIONS "-Wl,--export-dynamic")
set_target_properties(PkgConfig::BROWSER_DEPS PROPERTIES INTERFACE_LINK_OPTIONS
    "${BROWSER_LINK_OPTIONS}")

file(GLOB BROWSER_SOURCES CONFIGURE_DEPENDS src/browser/*.cpp)
add_library(mossbright_browser STATIC ${BROWSER_SOURCES})
target_link_libraries(mossbright_browser PUBLIC mossbright_core PkgConfig::BROWSER_DEPS
    litehtml-static gumbo)
# The version the image session names itself with to services, from the
# project's; the browser library stays free of ui/, where ProgramInfo.h is.
target_compile_definitions(mossbright_browser PRIVATE MOSSBRIGHT_VERSION="${PROJECT_VERSION}")
