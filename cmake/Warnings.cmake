function(velmaro_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  # clang's conversion warnings (sign changes among them) and a missing
  # "override" beside others that have it; GCC's -Wconversion is of another
  # kind (every narrowing of int arithmetic) and stays off.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Wconversion -Winconsistent-missing-override)
  endif()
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
