# The libraries the project builds on, as targets vardel::gmp, vardel::secp256k1, vardel::yaml,
# vardel::cryptopp, vardel::re2 and vardel::utf8proc, plus vardel_program(<target>) for the installed programs.
#
# With VARDEL_STATIC (the default) the programs are linked statically: a generator run is over in
# a few milliseconds, and resolving the symbols of five shared libraries would more than double
# that. Debian's -dev packages ship the static archives.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(GMPXX REQUIRED gmpxx gmp)
pkg_check_modules(SECP256K1 REQUIRED libsecp256k1)
pkg_check_modules(YAML REQUIRED yaml-0.1)
pkg_check_modules(CRYPTOPP REQUIRED libcrypto++)
pkg_check_modules(RE2 REQUIRED re2)
# Unicode's decomposition tables, for the NFKD that EIP-2335 applies to keystore passwords.
pkg_check_modules(UTF8PROC REQUIRED libutf8proc)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/reader.h REQUIRED)
# The JSON reader takes offsets from the stream inside RapidJSON's handler calls, which holds for
# the 1.1 releases that its tests were run on (core/json/detail/sax_reader.hpp).
file(STRINGS ${RAPIDJSON_INCLUDE_DIR}/rapidjson/rapidjson.h rapidjson_version
     REGEX "^#define RAPIDJSON_(MAJOR|MINOR)_VERSION ")
if(NOT rapidjson_version MATCHES "MAJOR_VERSION 1;.*MINOR_VERSION 1$")
  message(FATAL_ERROR "RapidJSON 1.1 is needed (${RAPIDJSON_INCLUDE_DIR} has ${rapidjson_version})")
endif()

option(VARDEL_STATIC "Link the programs statically (faster start-up)" ON)

# vardel_dependency(<name> <pkg-config prefix> <library file names...>)
function(vardel_dependency name prefix)
  add_library(vardel_dep_${name} INTERFACE)
  add_library(vardel::${name} ALIAS vardel_dep_${name})
  target_include_directories(vardel_dep_${name} SYSTEM INTERFACE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(vardel_dep_${name} INTERFACE ${${prefix}_CFLAGS_OTHER})
  if(VARDEL_STATIC)
    foreach(file ${ARGN})
      find_library(VARDEL_ARCHIVE_${file} NAMES lib${file}.a REQUIRED)
      target_link_libraries(vardel_dep_${name} INTERFACE ${VARDEL_ARCHIVE_${file}})
    endforeach()
    target_link_libraries(vardel_dep_${name} INTERFACE Threads::Threads)
  else()
    target_link_directories(vardel_dep_${name} INTERFACE ${${prefix}_LIBRARY_DIRS})
    target_link_libraries(vardel_dep_${name} INTERFACE ${${prefix}_LIBRARIES})
  endif()
endfunction()

vardel_dependency(gmp GMPXX gmpxx gmp)
vardel_dependency(secp256k1 SECP256K1 secp256k1)
vardel_dependency(yaml YAML yaml)
vardel_dependency(cryptopp CRYPTOPP crypto++)
vardel_dependency(re2 RE2 re2)
vardel_dependency(utf8proc UTF8PROC utf8proc)

# An installed program: warnings on, fully static when VARDEL_STATIC is set (sanitizer builds for
# fuzzing cannot be static).
function(vardel_program target)
  vardel_warnings(${target})
  if(VARDEL_STATIC AND NOT VARDEL_FUZZ)
    target_link_options(${target} PRIVATE -static)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION bin)
endfunction()
