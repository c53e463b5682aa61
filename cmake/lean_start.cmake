# Lean start-up. A run does well under a millisecond of work of its own, so
# what the loader does before main counts. Not in the sanitizer and fuzz
# builds, whose run-times want the shared libraries; TARNIVELLO_LEAN_START
# turns it all off. Each flag and why:
set(TARNIVELLO_LEAN OFF)
if(TARNIVELLO_LEAN_START AND NOT TARNIVELLO_SANITIZE AND NOT TARNIVELLO_FUZZ)
  set(TARNIVELLO_LEAN ON)
  # Every function and object in a section of its own, so that the linker's
  # --gc-sections (below) can drop what nothing reaches.
  add_compile_options(-ffunction-sections -fdata-sections)
  # -Os: the kernel maps a program's code 64 KiB around each page it
  # touches, so all of it ends up resident: every KiB of code is a KiB of
  # peak memory, and its pages are start-up time. What runs once a run is
  # built for size ...
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-Os>)
  # ... and the reading of the list (the line scan, the reader, the pick),
  # which runs once a byte, for speed.
  set_property(SOURCE src/services/line_scan.cpp src/services/text_reader.cpp
    src/generator/quote_pick.cpp
    APPEND PROPERTY COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O2>)
  # A run gives back the loader's and the C library's start-up pages
  # (src/platform/posix/start_up_pages.hpp). Not in a debug build: a
  # debugger's breakpoints in those libraries would go with them.
  set_property(SOURCE src/app/entry.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    $<$<NOT:$<CONFIG:Debug>>:TARNIVELLO_GIVE_BACK_START_UP_PAGES>)
endif()

# The link flags of the program itself.
function(tarnivello_lean_link target)
  if(NOT TARNIVELLO_LEAN)
    return()
  endif()
  # -static-libstdc++, -static-libgcc: the C++ run-time and libgcc linked
  #   in, so that libc is the only library the loader maps and relocates.
  # -O1: the linker optimises the hash tables of what is left dynamic.
  # --as-needed: no library is named that no symbol is taken from.
  # --gc-sections: sections nothing reaches are dropped (see above).
  # --hash-style=gnu: the loader's faster symbol look-up only.
  # -z pack-relative-relocs: the relative relocations of the position-
  #   independent program packed (DT_RELR), 1 KiB in place of 28 KiB that
  #   the loader reads at every start, so a few pages less resident. It
  #   needs glibc 2.36, which the program then names as the version
  #   GLIBC_ABI_DT_RELR (dpkg-shlibdeps makes that libc6 (>= 2.36)).
  # -z max-page-size=0x10000: segments aligned to 64 KiB, which makes the
  #   kernel load the program at a 64 KiB boundary. The kernel maps code in
  #   64 KiB windows around each page touched, aligned in memory; with the
  #   program aligned too, the windows fall on the same bytes of the file
  #   every run, so the grouped run code (below) is a fixed few windows, not
  #   one more or less as the load address falls. The file grows by the
  #   padding between its segments, which is never mapped.
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
    LINKER:-O1 LINKER:--as-needed LINKER:--gc-sections LINKER:--hash-style=gnu
    LINKER:-z,pack-relative-relocs LINKER:-z,max-page-size=0x10000)
  # The code a run executes grouped before the rest of the text (the
  # script's list is made by tools/run_order.py): the kernel maps code 64
  # KiB around each page touched, so code spread over the whole text would
  # all be resident. The script adds to the linker's own (INSERT).
  set(order ${PROJECT_SOURCE_DIR}/cmake/run_order.ld)
  if(EXISTS ${order})
    target_link_options(${target} PRIVATE LINKER:-T,${order})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  endif()
  # Of the maths library, only the two rounding-mode calls that
  # std::from_chars makes, from the static libm: named as undefined before
  # it is searched, so that its two members resolve them and the shared libm
  # is not needed. Its other members need the static C library, so nothing
  # else may come from it.
  find_library(TARNIVELLO_STATIC_LIBM NAMES libm.a)
  if(TARNIVELLO_STATIC_LIBM)
    target_link_options(${target} PRIVATE LINKER:--undefined=fegetround
      LINKER:--undefined=fesetround)
    target_link_libraries(${target} PRIVATE ${TARNIVELLO_STATIC_LIBM})
  endif()
endfunction()
