# Tolvaren as a desktop application. `cmake --install <build> [--prefix <prefix>]`
# (or `make install PREFIX=<prefix>`) puts under the prefix:
#   bin/tolvaren
#   <libdir>/tolvaren/libtolvaren_<name>.so    the module libraries opened when first needed
#   share/applications/<id>.desktop             the desktop entry (data/tolvaren.desktop.in)
#   share/metainfo/<id>.metainfo.xml            the AppStream data (data/tolvaren.metainfo.xml.in)
#   share/icons/hicolor/scalable/apps/<id>.svg  the icon (data/tolvaren.svg), and
#   share/icons/hicolor/<N>x<N>/apps/<id>.png   drawn from it at build time
# <id> is TOLVAREN_APP_ID. Included after src/: it names the program's targets.
include_guard(GLOBAL)
include(GNUInstallDirs)

# The sizes installed as PNG beside the scalable icon: those desktops ask the hicolor theme for.
set(TOLVAREN_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(TOLVAREN_LIBRARY_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/tolvaren)

# The program looks for the module libraries relative to its own folder, so an installed
# copy works from whatever prefix it was installed to (src/platform/LazyLibrary.cpp).
file(RELATIVE_PATH tolvaren_library_relative_dir
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/tolvaren)
target_compile_definitions(tolvaren_platform PRIVATE
  TOLVAREN_INSTALLED_LIBRARY_DIR="${tolvaren_library_relative_dir}")

# The icon's PNG sizes, drawn with Qt's SVG renderer into build/icons/<N>x<N>/apps/.
set(tolvaren_icon_svg ${PROJECT_SOURCE_DIR}/data/tolvaren.svg)
set(tolvaren_icon_dir ${PROJECT_BINARY_DIR}/icons)
add_executable(tolvaren_render_icon ${PROJECT_SOURCE_DIR}/data/RenderIcon.cpp)
target_link_libraries(tolvaren_render_icon PRIVATE Qt6::Gui Qt6::Svg)
set(tolvaren_icon_pngs "")
foreach(size IN LISTS TOLVAREN_ICON_SIZES)
  list(APPEND tolvaren_icon_pngs ${tolvaren_icon_dir}/${size}x${size}/apps/${TOLVAREN_APP_ID}.png)
endforeach()
string(JOIN " " tolvaren_icon_size_text ${TOLVAREN_ICON_SIZES})
add_custom_command(OUTPUT ${tolvaren_icon_pngs}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:tolvaren_render_icon> ${tolvaren_icon_svg} ${tolvaren_icon_dir} ${TOLVAREN_APP_ID}
          ${TOLVAREN_ICON_SIZES}
  DEPENDS tolvaren_render_icon ${tolvaren_icon_svg}
  COMMENT "Drawing the app icon at ${tolvaren_icon_size_text} px"
  VERBATIM)
add_custom_target(tolvaren_icons ALL DEPENDS ${tolvaren_icon_pngs})

# The AppStream data: its release is the project's version.
set(tolvaren_metainfo ${PROJECT_BINARY_DIR}/share/${TOLVAREN_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/data/tolvaren.metainfo.xml.in ${tolvaren_metainfo} @ONLY)

install(TARGETS tolvaren RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
get_property(tolvaren_lazy_libraries GLOBAL PROPERTY TOLVAREN_LAZY_LIBRARIES)
install(TARGETS ${tolvaren_lazy_libraries} LIBRARY DESTINATION ${TOLVAREN_LIBRARY_INSTALL_DIR})
install(FILES ${tolvaren_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${tolvaren_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TOLVAREN_APP_ID}.svg)
foreach(size IN LISTS TOLVAREN_ICON_SIZES)
  install(FILES ${tolvaren_icon_dir}/${size}x${size}/apps/${TOLVAREN_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# The desktop entry names the installed program by its full path, known only when
# installing: `--prefix` may differ from the configured prefix.
install(CODE "
  set(TOLVAREN_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/data/tolvaren.desktop.in\")
  set(TOLVAREN_APP_ID \"${TOLVAREN_APP_ID}\")
  set(TOLVAREN_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(TOLVAREN_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake\")
")
