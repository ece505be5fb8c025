cmake_minimum_required(VERSION 3.20)
# Run with cmake -P: checks which shared libraries the command-line host loads.
#   -DPROGRAM=<vemohx> -DDRAWING_PROGRAM=<vemohx-draw> -DWORK_DIR=<dir> -DMODE=<mode>
#   -DDICOM_FILES=<folder of DICOM files>
# MODE "no-drawing": the commands that draw nothing (version, info, margin, tree
#   info, phantom) load neither the project's drawing libraries nor VTK's OpenGL
#   rendering, OpenGL, X, fonts or Qt, while the drawing program does load VTK's
#   OpenGL rendering (so the check can see it). Those that read no DICOM file
#   load no DICOM library either, while info on a DICOM series and on a DICOM
#   segmentation does load it.
# MODE "drawing-program-missing": a vemohx without vemohx-draw beside it refuses
#   a drawing command with one error line and exit status 1.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# VTK's core rendering library is not among them: Debian's VTK module for STL
# and OBJ files (vtkIOGeometry), which the framework reads and writes surfaces
# with, links it; it brings no OpenGL, X or font library with it.
set(drawing_pattern "libvtkRendering(OpenGL2|FreeType|UI|Context)|libvtkInteraction|libvtkGUISupport|libGL|libOpenGL|libGLEW|libX11|libxcb|libfreetype|libQt5")

set(dicom_pattern "libgdcm|libvemoFrameworkDicom|libVemoHXDicom")

# The libraries a run loads (LD_DEBUG=files lists every file the dynamic
# linker maps, also those opened later with dlopen); fails on a non-zero exit.
# The listing goes to a file of its own (LD_DEBUG_OUTPUT), as the program
# takes over its standard error while the DICOM library runs.
function(loaded_libraries out_var)
  file(GLOB old ${WORK_DIR}/loaded.*)
  if(old)
    file(REMOVE ${old})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=files LD_DEBUG_OUTPUT=${WORK_DIR}/loaded ${ARGN}
    WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "'${ARGN}' failed (${status}):\n${out}\n${err}")
  endif()
  file(GLOB listings ${WORK_DIR}/loaded.*)
  set(err "")
  foreach(listing ${listings})
    file(READ ${listing} text)
    string(APPEND err "${text}")
  endforeach()
  # Each mapped file: "file=NAME [NAMESPACE];  needed by ..." (the bracket
  # is left out of the match: an open bracket stops CMake splitting a list).
  string(REGEX MATCHALL "file=[^ \t\n]+ " files "${err}")
  set(names "")
  foreach(file ${files})
    string(REGEX REPLACE "^file=([^ \t\n]+) $" "\\1" file "${file}")
    get_filename_component(name "${file}" NAME)
    list(APPEND names "${name}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "no-drawing")
  execute_process(COMMAND ${PROGRAM} phantom --out case --size small --seed 3
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "phantom failed: ${err}")
  endif()
  set(runs
    "version"
    "info|case/liver.nii.gz"
    "margin|--seg|case/tumor.nii.gz|--mm|5|--out|margin.nii.gz"
    "tree|info|case/portal.ves"
    "phantom|--out|again|--size|small")
  foreach(run ${runs})
    string(REPLACE "|" ";" arguments "${run}")
    loaded_libraries(names ${PROGRAM} ${arguments})
    # The listing works: the framework and the module's non-drawing part are there.
    foreach(expected libvemoFramework.so libVemoHXBase.so)
      if(NOT expected IN_LIST names)
        message(FATAL_ERROR "vemohx ${run}: ${expected} not among the loaded libraries:\n${names}")
      endif()
    endforeach()
    foreach(name ${names})
      if(name MATCHES "${drawing_pattern}" OR name STREQUAL "libvemoFrameworkRendering.so"
         OR name STREQUAL "libVemoHX.so")
        message(FATAL_ERROR "vemohx ${run} loads the drawing library ${name}")
      endif()
      if(name MATCHES "${dicom_pattern}")
        message(FATAL_ERROR "vemohx ${run} reads no DICOM file but loads ${name}")
      endif()
    endforeach()
  endforeach()
  # Reading DICOM files loads the DICOM library (so the check above can see
  # it): a compressed series through the framework's calls, a segmentation
  # through the module's.
  file(MAKE_DIRECTORY ${WORK_DIR}/series)
  file(COPY ${DICOM_FILES}/dcm/ct-rle.dcm DESTINATION ${WORK_DIR}/series)
  set(dicom_runs
    "info|series|libvemoFrameworkDicom.so"
    "info|${DICOM_FILES}/dcm-seg/binary-two-segments.dcm|libVemoHXDicom.so")
  foreach(run ${dicom_runs})
    string(REPLACE "|" ";" arguments "${run}")
    list(POP_BACK arguments expected)
    loaded_libraries(names ${PROGRAM} ${arguments})
    set(gdcm FALSE)
    foreach(name ${names})
      if(name MATCHES "^libgdcmMSFF")
        set(gdcm TRUE)
      endif()
    endforeach()
    if(NOT gdcm OR NOT expected IN_LIST names)
      message(FATAL_ERROR "vemohx ${arguments}: the DICOM library or ${expected} is not among:\n${names}")
    endif()
  endforeach()
  # The same check sees the drawing libraries where they are loaded.
  loaded_libraries(names ${DRAWING_PROGRAM} version)
  set(seen FALSE)
  foreach(name ${names})
    if(name MATCHES "libvtkRenderingOpenGL2")
      set(seen TRUE)
    endif()
  endforeach()
  if(NOT seen)
    message(FATAL_ERROR "vemohx-draw version does not show libvtkRenderingOpenGL2 among:\n${names}")
  endif()
elseif(MODE STREQUAL "drawing-program-missing")
  file(COPY ${PROGRAM} DESTINATION ${WORK_DIR}/alone)
  get_filename_component(name "${PROGRAM}" NAME)
  execute_process(COMMAND ${WORK_DIR}/alone/${name} render --help
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT err MATCHES "^vemohx: error: the commands that draw need [^\n]*/alone/vemohx-draw, which is missing\n$")
    message(FATAL_ERROR "exit status ${status}, expected 1 and one error line\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  # The commands that draw nothing still run.
  execute_process(COMMAND ${WORK_DIR}/alone/${name} version
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out MATCHES "^[0-9]+[.][0-9]+[.][0-9]+\n$")
    message(FATAL_ERROR "version without vemohx-draw: exit status ${status}, stdout:\n${out}")
  endif()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
