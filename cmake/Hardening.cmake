# Debian's hardening flags (as dpkg-buildflags gives them): fortified libc
# calls, the strong stack protector, and read-only relocations bound at start.
# Fortification needs the optimiser, and the sanitizers and libFuzzer bring
# checks of their own, so those builds go without.
if(ZOLVEK_HARDENING AND NOT ZOLVEK_SANITIZE AND NOT ZOLVEK_TSAN AND NOT ZOLVEK_FUZZERS)
  add_compile_options(-fstack-protector-strong
                      $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
