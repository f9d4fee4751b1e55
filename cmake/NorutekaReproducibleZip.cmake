# Run by cpack right after it wrote the zip: writes the zip again from the same staged files, so
# that the same files give the same bytes. cpack adds them in the order the file system happens to
# list them, which differs between two build folders, and stores each file's access and change
# times, which differ on every build. The new zip holds the files sorted by name, each dated
# SOURCE_DATE_EPOCH (or, when that is unset, the newest file's time), with the mode the install
# rule gave it and no owner.
file(GLOB_RECURSE names LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
     "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT names)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(time "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(time 0)
  foreach(name IN LISTS names)
    file(TIMESTAMP "${CPACK_TEMPORARY_DIRECTORY}/${name}" fileTime "%s" UTC)
    if(fileTime GREATER time)
      set(time ${fileTime})
    endif()
  endforeach()
endif()
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${zip}")
  execute_process(COMMAND "${CPACK_NORUTEKA_CMAKE_COMMAND}" -E env TZ=UTC
                          perl "${CMAKE_CURRENT_LIST_DIR}/write-zip.pl" "${zip}" ${time} ${names}
                  WORKING_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
