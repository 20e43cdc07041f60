# What "cmake --install" puts beside the programs, and the Debian package made from it
# ("cpack -G DEB" in the build folder).

# Every folder and program readable by all, whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# tw_gzip(TARGET SOURCE OUTPUT): OUTPUT is SOURCE gzipped the way Debian wants its documents
# (best compression, no name or time inside), made by TARGET with every build.
function(tw_gzip target source output)
  get_filename_component(_dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# tw_install_man_page(FILE): installs the page, gzipped, into share/man/man1.
function(tw_install_man_page page)
  get_filename_component(_name ${page} NAME)
  string(MAKE_C_IDENTIFIER ${_name} _id)
  tw_gzip(tw_man_${_id} ${page} ${CMAKE_BINARY_DIR}/man/${_name}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${_name}.gz DESTINATION share/man/man1)
endfunction()

# The desktop files: the application entry, the AppStream metadata.
set(TW_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)
set(TW_METAINFO_ID org.example.tarnwell)
install(FILES ${TW_DESKTOP_DIR}/tarnwell.desktop DESTINATION share/applications)
install(FILES ${TW_DESKTOP_DIR}/${TW_METAINFO_ID}.metainfo.xml DESTINATION share/metainfo)

# The package's own documents.
tw_gzip(tw_package_changelog ${CMAKE_SOURCE_DIR}/resources/package/changelog ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/resources/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
  DESTINATION share/doc/tarnwell)

set(CPACK_PACKAGE_NAME tarnwell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarnwell developers")
set(CPACK_PACKAGE_CONTACT "Tarnwell developers <tarnwell@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZIP archive manager for the desktop")
# Lines of at most 80 characters, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION
  "Tarnwell lists, creates, changes and extracts ZIP archives (self-extracting,
split, Zip64 and encrypted ones included) in a window, from the context menus
of Dolphin, Nautilus, Nemo and Thunar, and with the twzip command.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarnwell.example.org/")
# The libraries come from dpkg-shlibdeps; what the programs start or read comes here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
