# qp_module(<folder> [DEPS folders...] [QTLIBS Qt components...] [LIBS targets...]
#           [TESTLIBS targets...])
#
# Builds src/<folder>/*.cpp into the static library qp_<folder with "_">,
# and, when tests/<folder> exists, tests/<folder>/*.cpp into one GoogleTest
# executable registered with CTest and labelled by folder (linked with
# TESTLIBS too, which may name modules declared later).
# A folder's sources include only headers of its own folder and of the
# folders its DEPS reach: any other include stops the configure.
# Folders that do not exist yet are passed over. A DEPS entry whose folder
# exists but whose module is declared later stops the configure.
set(QP_ALL_MODULES "")

function(qp_target_name folder out)
  string(REPLACE "/" "_" name "${folder}")
  set(${out} "qp_${name}" PARENT_SCOPE)
endfunction()

# Records the folders <folder> may include (itself and every folder its DEPS
# reach); the library's build first checks its sources against them.
function(qp_check_includes folder target deps)
  set(allowed ${folder})
  foreach(dep IN LISTS deps)
    get_property(dep_allowed GLOBAL PROPERTY QP_REACHES_${dep})
    list(APPEND allowed ${dep} ${dep_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY QP_REACHES_${folder} ${allowed})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp
       ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  set(stamp ${CMAKE_BINARY_DIR}/include-checks/${target}.stamp)
  string(REPLACE ";" "," allowed_arg "${allowed}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DALLOWED=${allowed_arg} -DSRC=${CMAKE_SOURCE_DIR}
            -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking the includes of src/${folder}" VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

function(qp_module folder)
  cmake_parse_arguments(M "" "TEST_TIMEOUT" "DEPS;QTLIBS;LIBS;TESTLIBS" ${ARGN})
  if(NOT M_TEST_TIMEOUT)
    set(M_TEST_TIMEOUT 120)
  endif()
  # The sanitizers' Debug build runs several times slower.
  if(QP_SANITIZE)
    math(EXPR M_TEST_TIMEOUT "${M_TEST_TIMEOUT} * 4")
  endif()
  set(src_dir ${CMAKE_SOURCE_DIR}/src/${folder})
  if(NOT EXISTS ${src_dir})
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${src_dir}/*.cpp ${src_dir}/*.h)
  if(NOT sources)
    return()
  endif()
  qp_target_name(${folder} target)
  add_library(${target} STATIC ${sources})
  # The Qt headers are most of what each source compiles.
  if(QP_PRECOMPILED_QT)
    target_precompile_headers(${target} PRIVATE <QtCore> <QtGui> <QtWidgets>)
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets PkgConfig::PUGIXML)
  foreach(dep IN LISTS M_DEPS)
    qp_target_name(${dep} dep_target)
    if(TARGET ${dep_target})
      target_link_libraries(${target} PUBLIC ${dep_target})
    elseif(EXISTS ${CMAKE_SOURCE_DIR}/src/${dep})
      # Declared later (or not at all): linking it would be lost in silence.
      message(FATAL_ERROR "qp_module(${folder}): DEPS entry \"${dep}\" is not declared yet; "
                          "declare qp_module(${dep} ...) before qp_module(${folder} ...)")
    endif()
  endforeach()
  foreach(qt IN LISTS M_QTLIBS)
    target_link_libraries(${target} PUBLIC Qt6::${qt})
  endforeach()
  if(M_LIBS)
    target_link_libraries(${target} PUBLIC ${M_LIBS})
  endif()
  set(QP_ALL_MODULES ${QP_ALL_MODULES} ${target} PARENT_SCOPE)
  qp_check_includes(${folder} ${target} "${M_DEPS}")

  set(test_dir ${CMAKE_SOURCE_DIR}/tests/${folder})
  if(QP_TESTS AND EXISTS ${test_dir})
    file(GLOB test_sources CONFIGURE_DEPENDS ${test_dir}/*.cpp ${test_dir}/*.h)
    if(test_sources)
      set(test_target ${target}_tests)
      add_executable(${test_target} ${test_sources})
      # Line tables are enough for a test's backtrace, and full debug
      # information is a quarter of what each test source costs to build.
      if(NOT QP_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
        target_compile_options(${test_target} PRIVATE -g1)
      endif()
      target_link_libraries(${test_target} PRIVATE ${target} ${M_TESTLIBS} qp_testsupport)
      set_target_properties(${test_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      gtest_discover_tests(${test_target}
        DISCOVERY_MODE PRE_TEST
        # Listing the tests starts the program's libraries, slow on a busy machine
        # and in the sanitizer build.
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS "${folder}" TIMEOUT ${M_TEST_TIMEOUT}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    endif()
  endif()
endfunction()
