# Tarnwell's pictures: SVG sources in resources/icons, rendered to PNG at build time.
#
# tw_add_icon_set(TARGET) renders the application icon and the tool bar and menu pictures
# into an icon theme ("tarnwell-fallback": index.theme plus NxN/apps and NxN/actions folders),
# compiles that theme into TARGET's resources under :/icons/, and installs the application
# icon into the hicolor theme (scalable SVG plus PNGs). The custom commands live in the
# calling directory, so call it where TARGET is made.
find_program(TW_RSVG_CONVERT rsvg-convert)
if(NOT TW_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is missing (Debian package librsvg2-bin; scripts/ensure-packages.sh installs it)")
endif()

set(TW_ICON_SOURCE_DIR ${CMAKE_SOURCE_DIR}/resources/icons)
set(TW_APP_ICON_SIZES 16 22 24 32 48 64 128 256)
set(TW_ACTION_ICON_SIZES 16 22 24 32 48)
set(TW_FALLBACK_ICON_THEME tarnwell-fallback)

function(tw_add_icon_set target)
  set(_theme_dir ${CMAKE_CURRENT_BINARY_DIR}/icons/${TW_FALLBACK_ICON_THEME})
  file(GLOB _action_svgs CONFIGURE_DEPENDS ${TW_ICON_SOURCE_DIR}/actions/*.svg)
  set(_pngs "")
  set(_dirs "")
  set(_dir_groups "")

  # One rendering per picture and size.
  macro(_tw_render svg size context name)
    set(_png ${_theme_dir}/${size}x${size}/${context}/${name}.png)
    add_custom_command(OUTPUT ${_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_theme_dir}/${size}x${size}/${context}
      COMMAND ${TW_RSVG_CONVERT} --width=${size} --height=${size} --output=${_png} ${svg}
      DEPENDS ${svg}
      VERBATIM)
    list(APPEND _pngs ${_png})
  endmacro()

  foreach(_size ${TW_APP_ICON_SIZES})
    _tw_render(${TW_ICON_SOURCE_DIR}/tarnwell.svg ${_size} apps tarnwell)
    list(APPEND _dirs ${_size}x${_size}/apps)
    string(APPEND _dir_groups "\n[${_size}x${_size}/apps]\nSize=${_size}\nContext=Applications\nType=Fixed\n")
  endforeach()
  foreach(_size ${TW_ACTION_ICON_SIZES})
    foreach(_svg ${_action_svgs})
      get_filename_component(_name ${_svg} NAME_WE)
      _tw_render(${_svg} ${_size} actions ${_name})
    endforeach()
    list(APPEND _dirs ${_size}x${_size}/actions)
    string(APPEND _dir_groups "\n[${_size}x${_size}/actions]\nSize=${_size}\nContext=Actions\nType=Fixed\n")
  endforeach()

  list(JOIN _dirs "," _dir_list)
  file(WRITE ${_theme_dir}/index.theme
    "[Icon Theme]\nName=Tarnwell fallback\nComment=Tarnwell's own pictures, used where the icon theme has none\n"
    "Inherits=hicolor\nDirectories=${_dir_list}\n${_dir_groups}")

  set(_files ${_theme_dir}/index.theme ${_pngs})
  qt_add_resources(${target} tarnwell_icons
    PREFIX /icons/${TW_FALLBACK_ICON_THEME}
    BASE ${_theme_dir}
    FILES ${_files})
  target_compile_definitions(${target} PRIVATE TW_FALLBACK_ICON_THEME="${TW_FALLBACK_ICON_THEME}")

  # The application icon for the desktop: hicolor, and a copy in the data folder for copies
  # that are not installed (a build tree names it by its path).
  foreach(_size ${TW_APP_ICON_SIZES})
    install(FILES ${_theme_dir}/${_size}x${_size}/apps/tarnwell.png
      DESTINATION share/icons/hicolor/${_size}x${_size}/apps)
  endforeach()
  install(FILES ${TW_ICON_SOURCE_DIR}/tarnwell.svg DESTINATION share/icons/hicolor/scalable/apps)
  install(FILES ${TW_ICON_SOURCE_DIR}/tarnwell.svg DESTINATION share/tarnwell)
  add_custom_target(tw_app_icon_file ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TW_ICON_SOURCE_DIR}/tarnwell.svg ${CMAKE_BINARY_DIR}/bin/
    DEPENDS ${TW_ICON_SOURCE_DIR}/tarnwell.svg
    VERBATIM)
  add_dependencies(${target} tw_app_icon_file)
endfunction()
