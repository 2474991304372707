function(velmaro_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  if(VELMARO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC's flow analysis reports false uninitialized uses inside the
    # standard library once the sanitizers instrument it (std::function in
    # std::regex); keep them as warnings in that build only.
    if(VELMARO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
    endif()
  endif()
endfunction()
