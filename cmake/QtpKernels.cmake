# The table of the streaming ripple kernels: the one place that lists them.
# Everything else is derived from it: the sources each build compiles, the
# module's variants, the header the C++ reads (ripple_kernel_table.h: the
# kernel enumeration, the dispatch's entries, each kernel's instruction sets
# for its target attribute and the CPU query, the names --version prints),
# and the kernel tests' lists of which library holds which kernel.
#
# A row is "Name | CPU families | instruction sets | build flags | label":
#   Name          RippleKernel::Name, rippleWaves<Name>, the source file
#                 effects/ripples/ripples_<name>.cpp and the variant <name>
#                 that takes it at most (name in lower case).
#   CPU families  where the kernel exists: any, x86 (32- and 64-bit),
#                 x86_32, x86_64, arm (32-bit), aarch64, wasm32.
#   sets          what the CPU must run for a build to take it, asked of the
#                 CPU on every call (x86: __builtin_cpu_supports names); the
#                 kernel's own code is compiled for exactly these with
#                 QTP_BEGIN_TARGET(QTP_TARGET_SETS(QTP_RIPPLE_KERNEL_SETS_<Name>)).
#                 None: the kernel is present wherever its family is.
#   build flags   compiler flags the whole build must have for the kernel
#                 to be in it (a wasm module has no CPU query: the host
#                 picks the module). None for kernels chosen at run time.
#   label         what --version says a frame takes.
# Within a family the rows run narrowest first: a build takes the widest
# kernel it has that the CPU runs.
set(QTP_RIPPLE_KERNEL_TABLE
  "Portable | any    |                       |           | the portable rows (one double a cell)"
  "Sse2     | x86    |                       |           | the SSE2 rows"
  "Avx2     | x86    | avx2                  |           | the AVX2 rows"
  "Avx512   | x86_64 | avx2 avx512f avx512vl |           | the AVX-512 rows"
  "Simd128  | wasm32 |                       | -msimd128 | the SIMD128 rows"
)

# The CPU families this build is for.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|x86_64|AMD64|amd64)$")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QTP_CPU_FAMILIES x86 x86_64)
  else()
    set(QTP_CPU_FAMILIES x86 x86_32)
  endif()
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(QTP_CPU_FAMILIES aarch64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(QTP_CPU_FAMILIES arm)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^wasm32")
  set(QTP_CPU_FAMILIES wasm32)
else()
  set(QTP_CPU_FAMILIES "")
endif()

# Reads the table: QTP_RIPPLE_KERNELS (every kernel), QTP_RIPPLE_KERNELS_HERE
# (this build's families', narrowest first), and for each kernel
# QTP_KERNEL_<Name>_{SOURCE,SETS,FLAGS,LABEL,LOWER}.
set(QTP_RIPPLE_KERNELS "")
set(QTP_RIPPLE_KERNELS_HERE "")
foreach(row IN LISTS QTP_RIPPLE_KERNEL_TABLE)
  string(REPLACE "|" ";" fields "${row}")
  list(TRANSFORM fields STRIP)
  list(LENGTH fields n)
  if(NOT n EQUAL 5)
    message(FATAL_ERROR "cmake/QtpKernels.cmake: a kernel row needs five fields: ${row}")
  endif()
  list(GET fields 0 name)
  list(GET fields 1 families)
  list(GET fields 2 sets)
  list(GET fields 3 flags)
  list(GET fields 4 label)
  separate_arguments(families)
  separate_arguments(sets)
  separate_arguments(flags)
  string(TOLOWER ${name} lower)
  set(QTP_KERNEL_${name}_LOWER ${lower})
  set(QTP_KERNEL_${name}_SOURCE ${PROJECT_SOURCE_DIR}/effects/ripples/ripples_${lower}.cpp)
  set(QTP_KERNEL_${name}_SETS ${sets})
  set(QTP_KERNEL_${name}_FLAGS ${flags})
  set(QTP_KERNEL_${name}_LABEL "${label}")
  list(APPEND QTP_RIPPLE_KERNELS ${name})
  foreach(family IN LISTS families)
    if(family STREQUAL "any" OR family IN_LIST QTP_CPU_FAMILIES)
      list(APPEND QTP_RIPPLE_KERNELS_HERE ${name})
      break()
    endif()
  endforeach()
endforeach()

# The widest kernel that needs no build flags: what a native module has at
# most, choosing among the rest by CPU. Plain where the family has none.
set(QTP_WIDEST_RIPPLE_KERNEL Plain)
foreach(name IN LISTS QTP_RIPPLE_KERNELS_HERE)
  if(NOT QTP_KERNEL_${name}_FLAGS)
    set(QTP_WIDEST_RIPPLE_KERNEL ${name})
  endif()
endforeach()

# qtp_kernels_up_to(<widest> <out>): this family's kernels a build whose
# widest is <widest> has, narrowest first (none for Plain).
function(qtp_kernels_up_to widest out)
  set(names "")
  if(NOT widest STREQUAL "Plain")
    foreach(name IN LISTS QTP_RIPPLE_KERNELS_HERE)
      list(APPEND names ${name})
      if(name STREQUAL widest)
        set(${out} ${names} PARENT_SCOPE)
        return()
      endif()
    endforeach()
    message(FATAL_ERROR "no ripple kernel ${widest} on ${QTP_CPU_FAMILIES}")
  endif()
  set(${out} "" PARENT_SCOPE)
endfunction()

# qtp_kernel_build_flags(<widest> <out>): the flags a build up to <widest>
# is compiled and linked with.
function(qtp_kernel_build_flags widest out)
  qtp_kernels_up_to(${widest} names)
  set(flags "")
  foreach(name IN LISTS names)
    list(APPEND flags ${QTP_KERNEL_${name}_FLAGS})
  endforeach()
  list(REMOVE_DUPLICATES flags)
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

# The header, for this build's families.
set(QTP_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(all "")
set(here "")
set(sets "")
set(numbers "#define QTP_RIPPLE_KERNEL_NUMBER_Plain 0\n")
set(of_build "")
set(of_build_list "")
set(ask_cpu 0)
set(number 0)
foreach(name IN LISTS QTP_RIPPLE_KERNELS)
  math(EXPR number "${number} + 1")
  string(APPEND all " \\\n    X(${name}, \"${QTP_KERNEL_${name}_LABEL}\")")
  string(APPEND numbers "#define QTP_RIPPLE_KERNEL_NUMBER_${name} ${number}\n")
  set(list "")
  foreach(set IN LISTS QTP_KERNEL_${name}_SETS)
    string(APPEND list " Y(${set})")
  endforeach()
  string(APPEND sets "#define QTP_RIPPLE_KERNEL_SETS_${name}(Y)${list}\n")
  if(name IN_LIST QTP_RIPPLE_KERNELS_HERE)
    string(APPEND here " X(${name})")
    if(QTP_KERNEL_${name}_SETS)
      set(ask_cpu 1)
    endif()
    string(APPEND of_build
"#if QTP_RIPPLE_KERNEL_NUMBER(QTP_WIDEST_RIPPLE_KERNEL) >= ${number}
#define QTP_IN_BUILD_${name}(X) X(${name})
#else
#define QTP_IN_BUILD_${name}(X)
#endif
")
    string(APPEND of_build_list " QTP_IN_BUILD_${name}(X)")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${QTP_GENERATED_DIR}/ripple_kernel_table.h @ONLY CONTENT
"// Written by cmake/QtpKernels.cmake from its table of ripple kernels, for a
// build for ${QTP_CPU_FAMILIES}.
#ifndef QTP_RIPPLE_KERNEL_TABLE_H
#define QTP_RIPPLE_KERNEL_TABLE_H

// Every kernel of the table, X(Name, label), narrowest first within each
// CPU family.
#define QTP_ALL_RIPPLE_KERNELS(X)${all}

// The kernels of this build's CPU families, narrowest first: X(Name).
#define QTP_RIPPLE_KERNELS_HERE(X)${here}

// Whether any of them is chosen by asking the CPU.
#define QTP_RIPPLE_KERNELS_ASK_CPU ${ask_cpu}

// The instruction sets each kernel is compiled for, which are also exactly
// what the CPU must have for it to run: SETS(Y) = Y(set) Y(set)...
${sets}
// Each kernel's place in RippleKernel, for the preprocessor.
${numbers}#define QTP_RIPPLE_KERNEL_NUMBER_OF(name) QTP_RIPPLE_KERNEL_NUMBER_##name
#define QTP_RIPPLE_KERNEL_NUMBER(name) QTP_RIPPLE_KERNEL_NUMBER_OF(name)

// The widest kernel a module of these families has and takes by asking the
// CPU.
#define QTP_WIDEST_RIPPLE_KERNEL_HERE ${QTP_WIDEST_RIPPLE_KERNEL}

// In a build's dispatch, compiled with QTP_WIDEST_RIPPLE_KERNEL=<Name>: the
// kernels that build has, narrowest first, X(Name).
#if defined(QTP_WIDEST_RIPPLE_KERNEL)
${of_build}#define QTP_RIPPLE_KERNELS_OF_BUILD(X)${of_build_list}
#endif

#endif
")
