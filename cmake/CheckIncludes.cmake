# cmake -DFOLDER=<folder> -DALLOWED=<folder,folder,...> -DSRC=<source dir> -DSTAMP=<file>
#       -P CheckIncludes.cmake
#
# Stops with an error when a source of src/<FOLDER> includes a header of a
# folder that is not in ALLOWED (the folder itself and what its DEPS reach),
# so no folder includes one that stands above it; else touches STAMP.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" allowed "${ALLOWED}")
file(GLOB sources ${SRC}/src/${FOLDER}/*.cpp ${SRC}/src/${FOLDER}/*.h)
set(faults "")
foreach(file IN LISTS sources)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^/\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)/[^/\"]+\".*$" "\\1" included "${line}")
    if(NOT included IN_LIST allowed)
      file(RELATIVE_PATH shown ${SRC} ${file})
      string(APPEND faults "  ${shown}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "src/${FOLDER} may include only ${ALLOWED}; these includes reach "
                      "folders outside its DEPS (move the code, or connect a hook at the start):\n${faults}")
endif()
file(TOUCH ${STAMP})
