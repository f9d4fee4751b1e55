# Run by cpack right after it wrote the zip: writes the zip again, its files sorted by name.
# cpack adds the staged files in the order the file system happens to list them, and two build
# folders (or two file systems) list them in two orders; the zip's other parts are already fixed:
# each file's time is SOURCE_DATE_EPOCH when set (cpack and string(TIMESTAMP) both read it), its
# mode is the one the install rule gives, its owner the user running cpack (root for package.sh).
file(GLOB_RECURSE names LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
     "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT names)
set(times "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP when "%Y-%m-%d %H:%M:%S UTC" UTC)
  set(times "--mtime=${when}")
endif()
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${zip}")
  execute_process(COMMAND "${CPACK_NORUTEKA_CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip ${times} -- ${names}
                  WORKING_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
