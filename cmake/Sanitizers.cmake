# VARDEL_SANITIZE: every target, tests included, built with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (g++ or clang). Undefined behaviour stops the program like a memory
# error does, so that a test cannot pass over it. Fuzz builds (VARDEL_FUZZ, clang only) are built
# the same way, with coverage instrumentation everywhere so that it guides the fuzzer into every
# library.
#
# The sanitizer runtimes cannot be linked statically, so the programs then link the shared
# libraries (VARDEL_STATIC is off).
option(VARDEL_SANITIZE "Build with AddressSanitizer, LeakSanitizer and UBSan" OFF)

if(VARDEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(VARDEL_SANITIZE OR VARDEL_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # g++'s shift checks are inserted before its conversion warnings run, which then report the
  # shifts of promoted operands that a plain build accepts; the plain build keeps them errors.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=sign-conversion)
  endif()
  set(VARDEL_STATIC OFF)
endif()

# vardel_rapidjson_user(<target>): the target's sources read with RapidJSON. RapidJSON 1.1.0's
# internal stack takes an offset from a null pointer before its first allocation, which the
# pointer-overflow check reports on every parse; it is harmless and not ours, so those sources
# alone go without that check.
function(vardel_rapidjson_user target)
  if(VARDEL_SANITIZE OR VARDEL_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=pointer-overflow)
  endif()
endfunction()
