# Project-wide compile options: warnings everywhere (errors with ZOLVEK_WERROR),
# library bounds checks in the debug and sanitize builds, sanitizers on request
# (ASan + UBSan, or ThreadSanitizer).
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)

# Products and sums stay two roundings, never contracted into a fused
# multiply-add: the evaluation's vector paths, built for processors that have
# one, give the same values bit for bit as the path for any x86-64.
add_compile_options(-ffp-contract=off)

if(ZOLVEK_WERROR)
  add_compile_options(-Werror)
endif()

# libstdc++'s precondition checks: an index outside a span, array, vector or
# string aborts at once instead of reading a neighbour.
add_compile_definitions($<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
if(ZOLVEK_SANITIZE)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
# ThreadSanitizer: a build of its own, since it cannot share a process with ASan.
if(ZOLVEK_TSAN)
  if(ZOLVEK_SANITIZE)
    message(FATAL_ERROR "ZOLVEK_TSAN and ZOLVEK_SANITIZE exclude each other: one build each")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# zolvek_library(name SOURCES...): a small static library whose headers are included as "name/header.h".
function(zolvek_library name)
  add_library(zolvek_${name} STATIC ${ARGN})
  target_include_directories(zolvek_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()
