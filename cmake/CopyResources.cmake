# Mirrors the source tree's resources/ into the build tree and creates the
# shipped folders that are empty in the source tree.
file(COPY ${SRC}/ DESTINATION ${DST} PATTERN folders.txt EXCLUDE)
if(EXISTS ${SRC}/folders.txt)
  file(STRINGS ${SRC}/folders.txt folders)
  foreach(folder IN LISTS folders)
    if(folder)
      file(MAKE_DIRECTORY "${DST}/${folder}")
    endif()
  endforeach()
endif()
