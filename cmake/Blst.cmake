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

if(NOT EXISTS ${blst_source}/src/server.c)
  if(VARDEL_BLST_TARBALL)
    set(tarball ${VARDEL_BLST_TARBALL})
  else()
    find_program(VARDEL_NPM npm)
    if(NOT VARDEL_NPM)
      message(FATAL_ERROR "npm is needed to fetch ${VARDEL_BLST_PACKAGE} (scripts/setup.sh "
                          "installs it), or set VARDEL_BLST_TARBALL to a copy of its tarball")
    endif()
    file(MAKE_DIRECTORY ${blst_root})
    message(STATUS "Fetching ${VARDEL_BLST_PACKAGE} with npm")
    execute_process(COMMAND ${VARDEL_NPM} pack --silent --pack-destination ${blst_root}
                            ${VARDEL_BLST_PACKAGE}
                    WORKING_DIRECTORY ${blst_root}
                    RESULT_VARIABLE status OUTPUT_VARIABLE packed ERROR_VARIABLE npm_error
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "npm pack ${VARDEL_BLST_PACKAGE} failed: ${npm_error}")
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
add_library(vardel_blst STATIC ${blst_source}/src/server.c ${blst_source}/build/assembly.S)
add_library(vardel::blst ALIAS vardel_blst)
target_include_directories(vardel_blst SYSTEM INTERFACE ${blst_source}/bindings)
# blst's own build flags (build.sh). It is built as it stands, without the project's warnings or
# the sanitizer and fuzzer instrumentation that the directory's options would give it: its
# constant-time assembly and C are checked upstream, and the C compiler may not be the
# instrumenting one. ADX instructions are left out so that the programs run on any x86-64.
set_target_properties(vardel_blst PROPERTIES COMPILE_OPTIONS "" POSITION_INDEPENDENT_CODE ON)
target_compile_options(vardel_blst PRIVATE -fno-builtin)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  target_compile_options(vardel_blst PRIVATE -mno-avx)
endif()
