# A place on the user's desktop: `cmake --install build --prefix ~/.local`.
# The program gets a directory of its own, lib/mossbright/, because its
# settings file lives beside it and that directory has to be the user's;
# bin/ gets a link to it, the menus a desktop entry, software centres the
# AppStream metainfo, and the icon theme the icon in every size. Desktop
# entry, metainfo and icon are named for APPLICATION_ID. lib/mossbright/
# uninstall takes it all away again, mb.inf excepted.
if(NOT TARGET mossbright)
    return()
endif()

# A relative prefix (one that begins with a dash is given as
# --prefix=-name) is taken from the directory `cmake --install` runs in, as
# the files themselves are: the link, the desktop entry and the uninstaller
# name the prefix, and need it whole.
install(CODE [[
    if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
        get_filename_component(CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
    endif()]])
install(TARGETS mossbright RUNTIME DESTINATION lib/mossbright)

# The icon: PNGs drawn by data/icons/render.sh (16, 22 and 24 px from
# drawings of their own, the other sizes from the SVG), and the SVG.
set(ICON_DIR ${CMAKE_SOURCE_DIR}/data/icons)
set(MOSSBRIGHT_ICON_SIZES 16 22 24 32 48 64 128 256)
foreach(size ${MOSSBRIGHT_ICON_SIZES})
    install(FILES ${ICON_DIR}/mossbright-${size}.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${APPLICATION_ID}.png)
endforeach()
install(FILES ${ICON_DIR}/mossbright.svg
    DESTINATION share/icons/hicolor/scalable/apps RENAME ${APPLICATION_ID}.svg)

# The metainfo carries the maker's name and web page as XML text.
foreach(text AUTHOR_NAME MAKER_WEB_PAGE)
    string(REPLACE "&" "&amp;" ${text}_XML "${${text}}")
    string(REPLACE "<" "&lt;" ${text}_XML "${${text}_XML}")
    string(REPLACE ">" "&gt;" ${text}_XML "${${text}_XML}")
endforeach()
set(METAINFO ${GENERATED_DIR}/${APPLICATION_ID}.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/data/mossbright.metainfo.xml.in ${METAINFO} @ONLY)
install(FILES ${METAINFO} DESTINATION share/metainfo)

# The link and the desktop entry name the installed program, whose place is
# known only when installing (--prefix may differ from the configured one);
# the uninstaller, written last, lists every file installed before it.
install(CODE "
    set(MOSSBRIGHT_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/data/mossbright.desktop.in\")
    set(APPLICATION_ID \"${APPLICATION_ID}\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)
install(CODE "set(MOSSBRIGHT_UNINSTALL_TEMPLATE \"${CMAKE_SOURCE_DIR}/cmake/uninstall.sh.in\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/InstallUninstaller.cmake)
