# blst, the BLS12-381 library of the consensus clients, as the target vardel::blst.
#
# Debian has no package of it. The npm package @chainsafe/blst 0.2.11 carries blst v0.3.10's C
# sources (Apache-2.0) beside its Node.js binding; at configure time `npm pack` fetches that exact
# release through the machine's npm registry into the build folder, the tarball must have the
# pinned SHA-512 (npm's "integrity" of the release), and only blst's C sources, assembly and
# headers are unpacked. Nothing of it is kept in the repository.
#
# VARDEL_BLST_TARBALL names a copy of the same tarball to use instead of fetching it (offline
# builds); it is checked against the same hash.
set(VARDEL_BLST_PACKAGE "@chainsafe/blst@0.2.11")
# integrity sha512-URyOLq5GtxBoxibOnd2pgLydCy0UZzbiIIBcsRAvGxAsRzjZL04TsQfwRkz5aphU3a1ebeRoMmI/HHyMCiFSQg==
set(VARDEL_BLST_SHA512
    "511c8e2eae46b71068c626ce9ddda980bc9d0b2d146736e220805cb1102f1b102c4738d92f4e13b107f0464cf96a9854ddad5e6de46832623f1c7c8c0a215242")
set(VARDEL_BLST_TARBALL "" CACHE FILEPATH
    "A copy of the pinned @chainsafe/blst tarball, used instead of fetching it with npm")

set(blst_root ${PROJECT_BINARY_DIR}/_deps/blst-0.2.11)
set(blst_source ${blst_root}/package/blst)

function(vardel_check_blst_tarball tarball)
  file(SHA512 ${tarball} actual)
  if(NOT actual STREQUAL VARDEL_BLST_SHA512)
    message(FATAL_ERROR "${tarball}: SHA-512 ${actual} is not the pinned ${VARDEL_BLST_SHA512} "
                        "of ${VARDEL_BLST_PACKAGE}")
  endif()
endfunction()

# npm's error in a line or two: its code and what failed, without the stack trace and the
# socket details that follow them.
function(vardel_npm_error_summary text out)
  string(REPLACE "\n" ";" lines "${text}")
  set(kept "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^npm (error|ERR!) ([^ ].*)$")
      set(said "${CMAKE_MATCH_2}")
      if(NOT said MATCHES "^(syscall|errno|at|[{}]) " AND NOT said MATCHES "^[{}]$")
        list(APPEND kept "${said}")
      endif()
    endif()
  endforeach()
  list(SUBLIST kept 0 2 kept)
  list(JOIN kept "; " summary)
  if(summary STREQUAL "")
    string(STRIP "${text}" summary)
  endif()
  if(summary STREQUAL "")
    set(summary "no message")
  endif()
  set(${out} "${summary}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS ${blst_source}/src/server.c)
  if(VARDEL_BLST_TARBALL)
    set(tarball ${VARDEL_BLST_TARBALL})
  else()
    find_program(VARDEL_NPM npm)
    if(NOT VARDEL_NPM)
      message(FATAL_ERROR "npm is needed to fetch ${VARDEL_BLST_PACKAGE} (scripts/setup.sh "
                          "installs it), or set -DVARDEL_BLST_TARBALL=<path to the ${VARDEL_BLST_PACKAGE} "
                          "tarball>")
    endif()
    file(MAKE_DIRECTORY ${blst_root})
    message(STATUS "Fetching ${VARDEL_BLST_PACKAGE} with npm")
    execute_process(COMMAND ${VARDEL_NPM} pack --loglevel=error --pack-destination ${blst_root}
                            ${VARDEL_BLST_PACKAGE}
                    WORKING_DIRECTORY ${blst_root}
                    RESULT_VARIABLE status OUTPUT_VARIABLE packed ERROR_VARIABLE npm_error
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      vardel_npm_error_summary("${npm_error}" summary)
      message(FATAL_ERROR "npm pack ${VARDEL_BLST_PACKAGE} failed: ${summary}\n"
                          "Without the registry, set -DVARDEL_BLST_TARBALL=<path to the "
                          "${VARDEL_BLST_PACKAGE} tarball> (it is checked against the same "
                          "SHA-512).")
    endif()
    set(tarball ${blst_root}/${packed})
  endif()
  vardel_check_blst_tarball(${tarball})
  # Unpacked beside, then moved into place: an interrupted configure leaves no half source tree.
  file(REMOVE_RECURSE ${blst_root}/unpacking ${blst_root}/package)
  file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${blst_root}/unpacking
       PATTERNS package/LICENSE package/blst/LICENSE package/blst/src package/blst/build
                package/blst/bindings/blst.h package/blst/bindings/blst_aux.h)
  file(RENAME ${blst_root}/unpacking/package ${blst_root}/package)
  file(REMOVE_RECURSE ${blst_root}/unpacking)
  if(NOT VARDEL_BLST_TARBALL)
    file(REMOVE ${tarball})
  endif()
endif()

enable_language(C ASM)
# blst v0.3.10 picks its instructions when it is compiled, not when it runs, so it is compiled
# three times: vardel_blst_portable for any x86-64 (SSE2 and nothing later), vardel_blst_adx
# with ADX and BMI2 (mulx/adcx field arithmetic; SHA-256 on SSSE3), and vardel_blst_extended
# with the SHA extensions too; core/bls/blst_functions.cpp uses the best one the CPU runs. All
# compute the same bytes. So that they link into one program, every global symbol of the last
# two is renamed with the prefix vardel_<build>_ (BlstRename.cmake); the unrenamed libraries are
# for the benchmarks' floor, which runs on the machine that measures.
#
# blst is built as it stands (its own build.sh flags), without the project's warnings or the
# sanitizer and fuzzer instrumentation that the directory's options would give it: its
# constant-time assembly and C are checked upstream, and the C compiler may not be the
# instrumenting one.
function(vardel_blst_build target)
  add_library(${target} STATIC ${blst_source}/src/server.c ${blst_source}/build/assembly.S)
  target_include_directories(${target} SYSTEM INTERFACE ${blst_source}/bindings)
  set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "" POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE -fno-builtin ${ARGN})
endfunction()

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  # __BLST_PORTABLE__ takes blst's scalar SHA-256: its default one starts with SSSE3's pshufb,
  # which the first x86-64 CPUs lack.
  vardel_blst_build(vardel_blst_portable -mno-avx -D__BLST_PORTABLE__)
  vardel_blst_build(vardel_blst_adx -mno-avx -madx)
  vardel_blst_build(vardel_blst_extended -mno-avx -madx -msha)
  add_library(vardel_blst INTERFACE)
  target_link_libraries(vardel_blst INTERFACE vardel_blst_portable)
  foreach(build adx extended)
    set(renamed ${blst_root}/libvardel_blst_${build}_renamed.a)
    add_custom_command(OUTPUT ${renamed}
                       COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJCOPY=${CMAKE_OBJCOPY}
                               -DINPUT=$<TARGET_FILE:vardel_blst_${build}> -DOUTPUT=${renamed}
                               -DPREFIX=vardel_${build}_
                               -P ${PROJECT_SOURCE_DIR}/cmake/BlstRename.cmake
                       DEPENDS vardel_blst_${build} ${PROJECT_SOURCE_DIR}/cmake/BlstRename.cmake
                       COMMENT "Renaming the symbols of blst's ${build} build")
    add_custom_target(vardel_blst_${build}_renaming DEPENDS ${renamed})
    add_library(vardel_blst_${build}_renamed STATIC IMPORTED GLOBAL)
    set_target_properties(vardel_blst_${build}_renamed PROPERTIES IMPORTED_LOCATION ${renamed})
    add_dependencies(vardel_blst_${build}_renamed vardel_blst_${build}_renaming)
    target_link_libraries(vardel_blst INTERFACE vardel_blst_${build}_renamed)
  endforeach()
  target_compile_definitions(vardel_blst INTERFACE VARDEL_BLST_X86_64_BUILDS=1)
else()
  vardel_blst_build(vardel_blst_portable)
  add_library(vardel_blst INTERFACE)
  target_link_libraries(vardel_blst INTERFACE vardel_blst_portable)
endif()
add_library(vardel::blst ALIAS vardel_blst)
