# libFuzzer targets (option VEMO_BUILD_FUZZERS, clang only; scripts/fuzz
# configures a separate build with it and runs every target).
#
# With the option on, every library of the project is compiled with coverage
# instrumentation for libFuzzer and with the address and undefined-behaviour
# sanitizers, so a fuzz target finds faults anywhere below the reader it feeds.
# Without it the functions below do nothing, so a target is declared once,
# beside the reader it fuzzes, and costs nothing in the ordinary build.
#
# vemo_add_fuzzer(NAME <target> SOURCES <files...> [LIBRARIES <targets...>]
#                 SEEDS <folder> [DICT <file>] [MAX_LEN <bytes>])
#   A target with its own LLVMFuzzerTestOneInput.
#
# vemo_add_file_fuzzer(NAME <target> EXTENSION <.ext> SEEDS <folder>
#                      [SIDE_FILE <name>] [DICT <file>] [MAX_LEN <bytes>])
#   The generic file-loading target (Fuzz/vemoFileLoadFuzzer.cpp): each input
#   is written to a scratch file with that extension and loaded through the
#   framework's file loading with the module started. With SIDE_FILE, the
#   part of an input after its first line "VEMO-FUZZ-SIDE-FILE" goes into a
#   second file of that name beside the first (a data file that a header or
#   scene names).
#
# Relative SEEDS and DICT paths are taken from the calling folder. Every target
# is listed in <build>/fuzzers.txt ("name|seeds|dictionary|maximum length"),
# which scripts/fuzz reads; the target vemoFuzzers builds them all.
option(VEMO_BUILD_FUZZERS "Build the libFuzzer targets (needs clang)" OFF)
set(VEMO_FUZZ_DEFAULT_MAX_LEN 8192)

if(VEMO_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VEMO_BUILD_FUZZERS needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer -Wno-overloaded-virtual
    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/fuzz/vemoItkCompilerShim.h>")
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(vemoFuzzers)
  set_property(GLOBAL PROPERTY VEMO_FUZZERS "")
endif()

function(_vemo_register_fuzzer name seeds dict max_len)
  if(NOT IS_ABSOLUTE "${seeds}")
    set(seeds "${CMAKE_CURRENT_SOURCE_DIR}/${seeds}")
  endif()
  if(dict AND NOT IS_ABSOLUTE "${dict}")
    set(dict "${CMAKE_CURRENT_SOURCE_DIR}/${dict}")
  endif()
  if(NOT max_len)
    set(max_len ${VEMO_FUZZ_DEFAULT_MAX_LEN})
  endif()
  if(NOT IS_DIRECTORY "${seeds}")
    message(FATAL_ERROR "fuzz target ${name}: no seed folder ${seeds}")
  endif()
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(vemoFuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY VEMO_FUZZERS "${name}|${seeds}|${dict}|${max_len}")
endfunction()

function(vemo_add_fuzzer)
  if(NOT VEMO_BUILD_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME;SEEDS;DICT;MAX_LEN" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBRARIES})
  _vemo_register_fuzzer(${F_NAME} "${F_SEEDS}" "${F_DICT}" "${F_MAX_LEN}")
endfunction()

function(vemo_add_file_fuzzer)
  if(NOT VEMO_BUILD_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME;EXTENSION;SIDE_FILE;SEEDS;DICT;MAX_LEN" "" ${ARGN})
  add_executable(${F_NAME} ${PROJECT_SOURCE_DIR}/Fuzz/vemoFileLoadFuzzer.cpp)
  target_link_libraries(${F_NAME} PRIVATE VemoHX)
  target_compile_definitions(${F_NAME} PRIVATE
    VEMO_FUZZ_EXTENSION="${F_EXTENSION}" VEMO_FUZZ_SIDE_FILE="${F_SIDE_FILE}")
  _vemo_register_fuzzer(${F_NAME} "${F_SEEDS}" "${F_DICT}" "${F_MAX_LEN}")
endfunction()

# Writes <build>/fuzzers.txt; called once at the end of the top-level CMakeLists.
function(vemo_write_fuzzer_list)
  if(NOT VEMO_BUILD_FUZZERS)
    return()
  endif()
  get_property(fuzzers GLOBAL PROPERTY VEMO_FUZZERS)
  string(REPLACE ";" "\n" text "${fuzzers}")
  file(WRITE ${PROJECT_BINARY_DIR}/fuzzers.txt "${text}\n")
endfunction()
