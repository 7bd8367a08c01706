# qtp_add_plugin(<target> <output-dir> [WIDEST <kernel>] [EFFECTS_SUFFIX <s>])
# Builds the module as a loadable library named QuelvarinTestPlugin in
# <output-dir>: libQuelvarinTestPlugin.so on Linux, QuelvarinTestPlugin.dll on
# Windows. Its exports are exactly the module's names. By default it has every
# ripple kernel of its CPU family (effects/ripples/kernels.h) and takes the
# widest the CPU runs; WIDEST <kernel> leaves the wider ones out altogether,
# as the never-shipped variants that measure one kernel do, and WIDEST Plain
# builds the effects by their plain loops alone, no fast path compiled in.
# EFFECTS_SUFFIX <s> links the effects' compilation that
# qtp_add_effects(SUFFIX <s>) made instead of the default one.

# Where the build writes what it derives from the tables for the C++ and the
# linker.
set(QTP_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
include(${CMAKE_CURRENT_LIST_DIR}/QtpKernels.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QtpExports.cmake)
# The .def, the version script and export_table.h.
qtp_write_export_lists(${QTP_GENERATED_DIR})
set(QTP_EFFECTS_DIR ${PROJECT_SOURCE_DIR}/effects)
# What every build has: the binding, the primitives, the random source, the
# plain loops and the choice of ripple kernel. The same for every build.
set(QTP_PLUGIN_SOURCES
  ${PROJECT_SOURCE_DIR}/plugin/set_interpreter.cpp
  ${PROJECT_SOURCE_DIR}/plugin/primitive_add.cpp
  ${QTP_EFFECTS_DIR}/arguments.cpp
  ${QTP_EFFECTS_DIR}/random/random.cpp
  ${QTP_EFFECTS_DIR}/dots/dot_arguments.cpp
  ${QTP_EFFECTS_DIR}/dots/square_dots.cpp
  ${QTP_EFFECTS_DIR}/dots/round_dots.cpp
  ${QTP_EFFECTS_DIR}/dots/dots_plain.cpp
  ${QTP_EFFECTS_DIR}/ripples/water_ripples.cpp
  ${QTP_EFFECTS_DIR}/ripples/splashes.cpp
  ${QTP_EFFECTS_DIR}/ripples/ripples_plain.cpp
  ${QTP_EFFECTS_DIR}/ripples/kernel_choice.cpp
)
# The dispatch: the one part each build compiles for the kernels it has.
set(QTP_DISPATCH_SOURCES ${QTP_EFFECTS_DIR}/dots/dispatch.cpp ${QTP_EFFECTS_DIR}/ripples/dispatch.cpp)
# The fast paths of a build up to <widest>: the dot painters and the ripple
# kernels, narrowest first; none for Plain.
function(qtp_fast_path_sources widest out)
  set(sources "")
  if(NOT widest STREQUAL "Plain")
    set(sources ${QTP_EFFECTS_DIR}/dots/dots_spans.cpp)
    qtp_kernels_up_to(${widest} kernels)
    foreach(k IN LISTS kernels)
      list(APPEND sources ${QTP_KERNEL_${k}_SOURCE})
    endforeach()
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
# Every fast path of the module.
qtp_fast_path_sources(${QTP_WIDEST_RIPPLE_KERNEL} QTP_FAST_PATH_SOURCES)

# How the modules' links treat undefined symbols: none allowed.
set(QTP_MODULE_UNDEFINED_SYMBOLS -Wl,-z,defs)

# Options every target compiling the effects needs.
function(qtp_effects_options target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/plugin ${PROJECT_SOURCE_DIR}/effects
                             ${QTP_GENERATED_DIR})
  target_link_libraries(${target} PRIVATE qtp_options)
  # A square root of a negative number would otherwise call the C library to
  # set errno: a call out of the module (on Windows, MinGW's x87 sqrt and its
  # error hooks) for a value the instruction already gives. Results are the
  # same; only errno is left alone.
  target_compile_options(${target} PRIVATE -fno-math-errno)
  # No exceptions or run-time types in the module.
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  if("x86_32" IN_LIST QTP_CPU_FAMILIES)
    # A 32-bit VM's thread may enter with the 4-byte stack alignment the
    # 32-bit Windows ABI promises (and older i386 Linux code keeps); vector
    # spills need more.
    target_compile_options(${target} PRIVATE -mstackrealign)
  endif()
endfunction()

# qtp_effects_build(<target> <widest>): every source of a build up to
# <widest> compiled into <target> itself, with the flags its kernels need:
# for the wasm modules, whose kernels need build flags of their own.
function(qtp_effects_build target widest)
  qtp_fast_path_sources(${widest} fast)
  target_sources(${target} PRIVATE ${QTP_PLUGIN_SOURCES} ${QTP_DISPATCH_SOURCES} ${fast})
  qtp_effects_options(${target})
  qtp_dispatch_definitions(${target} ${widest})
  qtp_kernel_build_flags(${widest} flags)
  if(flags)
    target_compile_options(${target} PRIVATE ${flags})
    target_link_options(${target} PRIVATE ${flags})
  endif()
endfunction()

function(qtp_dispatch_definitions target widest)
  target_compile_definitions(${target} PRIVATE QTP_WIDEST_RIPPLE_KERNEL=${widest})
  if(widest STREQUAL "Plain")
    target_compile_definitions(${target} PRIVATE QTP_PLAIN_ONLY)
  endif()
endfunction()

# qtp_add_effects([SUFFIX <s>]): the native module's code, compiled once for
# every build that links it (the module, its variants, the kernel tests):
# qtp_effects<s>, an object library of what every build has, and
# qtp_fast_paths<s>, a static library of the fast paths, from which a build
# takes only the kernels its dispatch calls, so a variant has no wider
# kernel in it. Native kernels need no build flags (they are chosen by
# asking the CPU), so one compilation serves every build. A second set
# (SUFFIX) is for a build that needs the same code compiled otherwise.
function(qtp_add_effects)
  cmake_parse_arguments(PARSE_ARGV 0 arg "PLAIN" "SUFFIX" "")
  add_library(qtp_effects${arg_SUFFIX} OBJECT ${QTP_PLUGIN_SOURCES})
  qtp_effects_options(qtp_effects${arg_SUFFIX})
  if(NOT arg_PLAIN)  # PLAIN: for plain-loops builds only, no fast paths
    add_library(qtp_fast_paths${arg_SUFFIX} STATIC ${QTP_FAST_PATH_SOURCES})
    qtp_effects_options(qtp_fast_paths${arg_SUFFIX})
  endif()
endfunction()

# qtp_dispatch(<widest> <out>): the object library of the dispatch of a build
# up to <widest>, made the first time a build asks for it.
function(qtp_dispatch widest out)
  set(target qtp_dispatch_${widest})
  if(NOT TARGET ${target})
    add_library(${target} OBJECT ${QTP_DISPATCH_SOURCES})
    qtp_effects_options(${target})
    qtp_dispatch_definitions(${target} ${widest})
  endif()
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# qtp_link_effects(<target> <widest> [<suffix>]): the module's code of a build
# up to <widest> linked into <target>: the shared objects, its dispatch and
# the fast paths it calls.
function(qtp_link_effects target widest)
  set(suffix "${ARGN}")
  qtp_dispatch(${widest} dispatch)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:qtp_effects${suffix}> $<TARGET_OBJECTS:${dispatch}>)
  if(NOT widest STREQUAL "Plain")
    target_link_libraries(${target} PRIVATE qtp_fast_paths${suffix})
  endif()
endfunction()

function(qtp_add_plugin target outdir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "WIDEST;EFFECTS_SUFFIX" "")
  if(NOT arg_WIDEST)
    set(arg_WIDEST ${QTP_WIDEST_RIPPLE_KERNEL})
  endif()
  add_library(${target} MODULE)
  qtp_link_effects(${target} ${arg_WIDEST} ${arg_EFFECTS_SUFFIX})
  target_link_libraries(${target} PRIVATE qtp_options)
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
      ${QTP_DEF_FILE}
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
    set(map ${QTP_EXPORTS_MAP})
    # Every symbol resolved at link time (the fuzz build's modules excepted,
    # cmake/QtpFuzz.cmake).
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} ${QTP_MODULE_UNDEFINED_SYMBOLS})
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map})
    target_link_libraries(${target} PRIVATE m)
  endif()
endfunction()

# The module's variants: builds that load beside it in one process so that
# the benchmarks, the kernel tests and the fuzzer can compare or time them;
# never shipped, and only in builds whose programs run on this machine,
# natively or under the toolchain's emulator. One
# with the plain loops alone, and one for each ripple kernel of the family
# narrower than the module's widest, which it takes at most; each named for
# that kernel: target QuelvarinTestPlugin<Name>, folder variants/<name>,
# entry k<Name> in variants.h.
set(QTP_VARIANT_LIST Plain)
foreach(k IN LISTS QTP_RIPPLE_KERNELS_HERE)
  if(k STREQUAL QTP_WIDEST_RIPPLE_KERNEL)
    break()
  endif()
  list(APPEND QTP_VARIANT_LIST ${k})
endforeach()

# Adds every variant's target (only where QTP_PROGRAMS_RUN; elsewhere
# QTP_VARIANTS is empty) and writes variants.h, which names the module's file
# and each variant's for the C++ that loads them.
function(qtp_add_variants)
  set(names "")
  set(entries "")
  set(all "")
  if(QTP_PROGRAMS_RUN)
    foreach(kernel IN LISTS QTP_VARIANT_LIST)
      string(TOLOWER ${kernel} name)
      set(target QuelvarinTestPlugin${kernel})
      qtp_add_plugin(${target} ${CMAKE_BINARY_DIR}/variants/${name} WIDEST ${kernel}
                     EFFECTS_SUFFIX "${QTP_VARIANT_EFFECTS_SUFFIX_${kernel}}")
      list(APPEND names ${kernel})
      string(APPEND entries "inline constexpr Variant k${kernel}{\"${name}\", \"$<TARGET_FILE:${target}>\", \"${kernel}\"};\n")
      string(APPEND all "k${kernel}, ")
    endforeach()
  endif()
  set(QTP_VARIANTS ${names} PARENT_SCOPE)
  # Every variant's full path, the module's too: every variant's DLL has the
  # module's name, and Windows answers a load by name alone with the first
  # loaded module of that name, which may be a variant.
  set(module "$<TARGET_FILE:QuelvarinTestPlugin>")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/variants/variants.h CONTENT
"// Written by cmake/QtpPlugin.cmake: the variants of the module this build
// made and their files, the module itself last (the variant with every
// kernel of its family).
#ifndef QTP_VARIANTS_H
#define QTP_VARIANTS_H

namespace qtp {

struct Variant {
    const char *name;
    const char *path;
    const char *widest;  // the widest ripple kernel it has, as RippleKernel names it
};

inline constexpr Variant kModule{\"module\", \"${module}\", \"${QTP_WIDEST_RIPPLE_KERNEL}\"};
${entries}inline constexpr Variant kVariants[] = {${all}kModule};

}  // namespace qtp

#endif
")
endfunction()

# Lets <target> load the module's variants: it reads variants.h and is built
# after the module and each variant.
function(qtp_use_variants target)
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/variants)
  add_dependencies(${target} QuelvarinTestPlugin)
  foreach(kernel IN LISTS QTP_VARIANTS)
    add_dependencies(${target} QuelvarinTestPlugin${kernel})
  endforeach()
endfunction()
