# vemo_add_test(NAME <name> SOURCES <files...> LIBRARIES <targets...> [LABELS <labels...>])
#
# Builds one GoogleTest executable and registers every test case with CTest.
# Tests find the shared example cases through VEMO_SHARED_DATA_DIR and skip
# cleanly when that folder does not exist.
set(VEMO_SHARED_DATA_DIR "${PROJECT_SOURCE_DIR}/../shared/data" CACHE PATH
  "Folder with the real example cases (optional)")

function(vemo_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBRARIES} vemoTestingSupport GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    VEMO_SHARED_DATA_DIR="${VEMO_SHARED_DATA_DIR}"
    VEMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
