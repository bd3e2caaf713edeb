# Warnings for the project's own targets: vardel_warnings(<target>). Implicit conversions that
# may change a value or its sign are warned about too: sizes, offsets and byte values cross
# between signed and unsigned types all through the readers and writers.
function(vardel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wsign-conversion -Wmissing-declarations -Wextra-semi)
  if(VARDEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
