# Run with cmake -P: installs the project into a scratch prefix, then configures,
# builds and runs examples/consumer once against the build tree and once against
# the install prefix; then moves the prefix elsewhere and runs the installed
# vemohx from there, so installed programs find their libraries from any prefix.
#   -DSOURCE_DIR=... -DBINARY_DIR=... -DWORK_DIR=... [-DCONSUMER_FLAGS=...]
# CONSUMER_FLAGS are the compiler and linker flags the libraries need from their
# users (the sanitizer flags of a sanitizer build).
foreach(var SOURCE_DIR BINARY_DIR WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "command failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  message(STATUS "${out}")
endfunction()

run(${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${WORK_DIR}/prefix)

foreach(kind build install)
  if(kind STREQUAL "build")
    set(package_dir ${BINARY_DIR})
  else()
    set(package_dir ${WORK_DIR}/prefix/lib/cmake/VemoHX)
  endif()
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/consumer -B ${WORK_DIR}/${kind} -G Ninja
      -DCMAKE_BUILD_TYPE=Release -DVemoHX_DIR=${package_dir}
      "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/${kind})
  run(${WORK_DIR}/${kind}/consumer)
endforeach()

# Installed programs carry no path of the build or install tree.
file(RENAME ${WORK_DIR}/prefix ${WORK_DIR}/moved-prefix)
run(${WORK_DIR}/moved-prefix/bin/vemohx version)
