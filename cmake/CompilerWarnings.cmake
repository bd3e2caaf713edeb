# Warnings for the project's own targets: vardel_warnings(<target>).
function(vardel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wmissing-declarations
                                           -Wextra-semi)
  if(VARDEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
