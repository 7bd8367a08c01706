# qtp_add_plugin(<target> <output-dir> [PLAIN_ONLY | SCALAR_ONLY | SSE2_ONLY | AVX2_ONLY])
# Builds the module as a loadable library named QuelvarinTestPlugin in
# <output-dir>: libQuelvarinTestPlugin.so on Linux, QuelvarinTestPlugin.dll on
# Windows. Its exports are exactly the module's names. By default it has every
# fast kernel and takes the widest the CPU runs; the never-shipped variants
# that measure one kernel leave the wider ones out altogether:
#   PLAIN_ONLY  the effects by their plain loops alone; no fast kernel is
#                   compiled in.
#   SCALAR_ONLY     the fast paths with the ripple rows one double a cell,
#                   never a vector kernel: what targets without one run.
#   SSE2_ONLY       the fast paths, ripples never wider than SSE2 (to measure
#                   the SSE2 kernel on a CPU that has AVX2).
#   AVX2_ONLY       the fast paths, ripples never wider than AVX2.
set(QTP_EFFECTS_DIR ${PROJECT_SOURCE_DIR}/effects)
# What every build has: the binding, the primitives, the random source, the
# plain loops and the dispatch, which each build compiles for the kernels it
# has.
set(QTP_PLUGIN_SOURCES
  ${PROJECT_SOURCE_DIR}/plugin/set_interpreter.cpp
  ${PROJECT_SOURCE_DIR}/plugin/primitive_add.cpp
  ${QTP_EFFECTS_DIR}/arguments.cpp
  ${QTP_EFFECTS_DIR}/random/random.cpp
  ${QTP_EFFECTS_DIR}/dots/dot_arguments.cpp
  ${QTP_EFFECTS_DIR}/dots/square_dots.cpp
  ${QTP_EFFECTS_DIR}/dots/round_dots.cpp
  ${QTP_EFFECTS_DIR}/dots/dots_plain.cpp
  ${QTP_EFFECTS_DIR}/dots/dispatch.cpp
  ${QTP_EFFECTS_DIR}/ripples/water_ripples.cpp
  ${QTP_EFFECTS_DIR}/ripples/splashes.cpp
  ${QTP_EFFECTS_DIR}/ripples/ripples_plain.cpp
  ${QTP_EFFECTS_DIR}/ripples/dispatch.cpp
)
# The fast kernels, narrowest first: also what the kernel tests link
# against. The x86 kernels' sources compile to nothing elsewhere.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86_64|AMD64|amd64)$")
  set(QTP_X86 ON)
else()
  set(QTP_X86 OFF)
endif()
set(QTP_SCALAR_KERNEL_SOURCES ${QTP_EFFECTS_DIR}/ripples/ripples_scalar.cpp ${QTP_EFFECTS_DIR}/dots/dots_spans.cpp)
# NEON's rows stand in SSE2's place on aarch64 and compile to nothing elsewhere.
set(QTP_SSE2_KERNEL_SOURCES ${QTP_SCALAR_KERNEL_SOURCES} ${QTP_EFFECTS_DIR}/ripples/ripples_sse2.cpp
                            ${QTP_EFFECTS_DIR}/ripples/ripples_neon.cpp)
set(QTP_AVX2_KERNEL_SOURCES ${QTP_SSE2_KERNEL_SOURCES} ${QTP_EFFECTS_DIR}/ripples/ripples_avx2.cpp)
set(QTP_FAST_KERNEL_SOURCES ${QTP_AVX2_KERNEL_SOURCES} ${QTP_EFFECTS_DIR}/ripples/ripples_avx512.cpp)

# Options every target compiling the effects needs.
function(qtp_effects_options target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/plugin ${PROJECT_SOURCE_DIR}/effects)
  # A square root of a negative number would otherwise call the C library to
  # set errno: a call out of the module (on Windows, MinGW's x87 sqrt and its
  # error hooks) for a value the instruction already gives. Results are the
  # same; only errno is left alone.
  target_compile_options(${target} PRIVATE -fno-math-errno)
  # No exceptions or run-time types in the module, and none in the kernel
  # tests' copy of its effects either: the same options give the same code,
  # down to which NaN payload a kernel leaves, which the tests tell kernels by.
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  if(QTP_X86 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    # A 32-bit VM's thread may enter with the 4-byte stack alignment the
    # 32-bit Windows ABI promises (and older i386 Linux code keeps); vector
    # spills need more.
    target_compile_options(${target} PRIVATE -mstackrealign)
  endif()
endfunction()

function(qtp_add_plugin target outdir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "PLAIN_ONLY;SCALAR_ONLY;SSE2_ONLY;AVX2_ONLY" "" "")
  if(arg_PLAIN_ONLY)
    add_library(${target} MODULE ${QTP_PLUGIN_SOURCES})
    target_compile_definitions(${target} PRIVATE QTP_PLAIN_ONLY)
  else()
    set(kernels ${QTP_FAST_KERNEL_SOURCES})
    set(narrowest "")
    foreach(set SCALAR SSE2 AVX2)
      if(arg_${set}_ONLY)
        set(kernels ${QTP_${set}_KERNEL_SOURCES})
        set(narrowest QTP_${set}_ONLY)
      endif()
    endforeach()
    add_library(${target} MODULE ${QTP_PLUGIN_SOURCES} ${kernels})
    if(narrowest)
      target_compile_definitions(${target} PRIVATE ${narrowest})
    endif()
  endif()
  qtp_effects_options(${target})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME QuelvarinTestPlugin
    LIBRARY_OUTPUT_DIRECTORY ${outdir}
    RUNTIME_OUTPUT_DIRECTORY ${outdir})
  if(WIN32)
    # The module-definition file names the exports, their ordinals and the
    # export directory's name; no "lib" prefix on a Windows plugin.
    math(EXPR QTP_WORD_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
    configure_file(${PROJECT_SOURCE_DIR}/plugin/version.rc.in ${PROJECT_BINARY_DIR}/version.rc @ONLY)
    target_sources(${target} PRIVATE
      ${PROJECT_SOURCE_DIR}/plugin/dll_main.cpp
      ${PROJECT_SOURCE_DIR}/plugin/QuelvarinTestPlugin.def
      ${PROJECT_BINARY_DIR}/version.rc)
    set_target_properties(${target} PROPERTIES PREFIX "")
    # No C runtime start-up code: MinGW's would bring TLS callbacks, an
    # atexit table on the heap, critical sections and error printing into
    # the VM's process. The module has no static constructors or destructors
    # to run, so its entry point only answers DllMain's TRUE.
    # (The 32-bit name carries the stdcall decoration; x64 has one convention.)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(entry _DllMainCRTStartup@12)
    else()
      set(entry DllMainCRTStartup)
    endif()
    target_link_options(${target} PRIVATE -nostartfiles -Wl,--entry,${entry})
  else()
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
      # The compiler's own helpers and start-up files are ARMv7 Thumb-2 code
      # on Debian: link none of them, and the module's ARMv6 helpers
      # instead. A helper the module comes to need and lacks is then an
      # undefined symbol at link time.
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/armv6_helpers.cpp)
      target_link_options(${target} PRIVATE -nostartfiles -nodefaultlibs)
      target_link_libraries(${target} PRIVATE c)
    endif()
    set(map ${PROJECT_SOURCE_DIR}/plugin/exports.map)
    if(QTP_FUZZ_ENGINE STREQUAL "libfuzzer")
      # The sanitizer and coverage runtimes live in the fuzzer executable
      # that loads the module, so the module's references to them can only
      # be resolved at load time.
      set(undefined -Wl,-z,undefs)
    else()
      set(undefined -Wl,-z,defs)
    endif()
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} ${undefined})
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map})
    target_link_libraries(${target} PRIVATE m)
  endif()
endfunction()

# The module's variants: builds that load beside it in one process so that
# the benchmarks, the kernel tests and the fuzzer can compare or time them;
# never shipped, and only in builds whose programs run on this machine. Each
# is "<name> <qtp_add_plugin option>", narrowest first; <name> gives its
# target (QuelvarinTestPlugin<Name>), its folder (variants/<name>) and its
# entry in variants.h.
set(QTP_VARIANT_LIST "plain PLAIN_ONLY" "scalar SCALAR_ONLY" "sse2 SSE2_ONLY" "avx2 AVX2_ONLY")

# <name> with its first letter in capitals, as its target and its entry in
# variants.h spell it.
function(qtp_variant_suffix name out)
  string(SUBSTRING ${name} 0 1 first)
  string(SUBSTRING ${name} 1 -1 rest)
  string(TOUPPER ${first} first)
  set(${out} ${first}${rest} PARENT_SCOPE)
endfunction()

# Adds every variant's target (only where QTP_RUNS_HERE; elsewhere
# QTP_VARIANTS is empty) and writes variants.h, which names the module's file
# and each variant's for the C++ that loads them.
function(qtp_add_variants)
  set(names "")
  set(entries "")
  set(all "")
  if(QTP_RUNS_HERE)
    foreach(variant IN LISTS QTP_VARIANT_LIST)
      separate_arguments(variant)
      list(GET variant 0 name)
      list(GET variant 1 option)
      qtp_variant_suffix(${name} suffix)
      set(target QuelvarinTestPlugin${suffix})
      qtp_add_plugin(${target} ${CMAKE_BINARY_DIR}/variants/${name} ${option})
      list(APPEND names ${name})
      string(APPEND entries "inline constexpr Variant k${suffix}{\"${name}\", \"$<TARGET_FILE:${target}>\"};\n")
      string(APPEND all "k${suffix}, ")
    endforeach()
  endif()
  set(QTP_VARIANTS ${names} PARENT_SCOPE)
  if(WIN32)
    set(module "$<TARGET_FILE_NAME:QuelvarinTestPlugin>")  # the loader looks beside the executable
  else()
    set(module "$<TARGET_FILE:QuelvarinTestPlugin>")
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/variants/variants.h CONTENT
"// Written by cmake/QtpPlugin.cmake: the builds of the module this build made
// and their files, the module last.
#ifndef QTP_VARIANTS_H
#define QTP_VARIANTS_H

namespace qtp {

struct Variant {
    const char *name;
    const char *path;
};

inline constexpr Variant kModule{\"module\", \"${module}\"};
${entries}inline constexpr Variant kBuilds[] = {${all}kModule};

}  // namespace qtp

#endif
")
endfunction()

# Lets <target> load the module's variants: it reads variants.h and is built
# after the module and each variant.
function(qtp_use_variants target)
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/variants)
  add_dependencies(${target} QuelvarinTestPlugin)
  foreach(name IN LISTS QTP_VARIANTS)
    qtp_variant_suffix(${name} suffix)
    add_dependencies(${target} QuelvarinTestPlugin${suffix})
  endforeach()
endfunction()
