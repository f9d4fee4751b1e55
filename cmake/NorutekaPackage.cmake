# What cpack makes from the install rules: the Debian package on Linux, the zip on Windows.
set(CPACK_PACKAGE_NAME noruteka)
set(CPACK_PACKAGE_VERSION "${NORUTEKA_VERSION}")
set(CPACK_PACKAGE_CONTACT "noruteka developers <noruteka@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "note pad with a month calendar")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# A umask of the build machine must not leak into the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # The files at the zip's top: Windows' "Extract all" already makes a folder named after the zip.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME "noruteka-${CPACK_PACKAGE_VERSION}-win32")
  else()
    set(CPACK_PACKAGE_FILE_NAME "noruteka-${CPACK_PACKAGE_VERSION}-win64")
  endif()
  # The same files give the same zip: it is written again, sorted by name, with one time for all.
  set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/NorutekaReproducibleZip.cmake")
  set(CPACK_NORUTEKA_CMAKE_COMMAND "${CMAKE_COMMAND}")
else()
  set(CPACK_GENERATOR DEB)
  # Reproducible as cpack writes it: it dates the .deb's members by SOURCE_DATE_EPOCH, gives them
  # to root and sorts them (scripts/package.sh runs it under umask 0022 for the folders' modes).
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Qt's Wayland platform plugin: without it the program runs on a Wayland desktop through XWayland.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # cpack puts the summary above this as the first line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "One window for one person: a month calendar opened at today, a plain-text
memo, and two buttons, one that empties the memo and one that closes the
window. The memo is saved when the window closes, in
~/.local/share/noruteka/test.txt, without ever leaving a half-written file.")
endif()
include(CPack)
