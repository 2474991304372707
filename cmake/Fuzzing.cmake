# The libFuzzer build: everything is compiled with coverage instrumentation
# and the address and undefined-behaviour sanitizers; the fuzz targets alone
# link libFuzzer's driver (velmaro_fuzz_target).
if(VELMARO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELMARO_FUZZ needs clang: cmake -DCMAKE_CXX_COMPILER=clang++ -DVELMARO_FUZZ=ON")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(velmaro_fuzz_target target)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endfunction()
