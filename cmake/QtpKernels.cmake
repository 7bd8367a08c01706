# The table of the streaming ripple kernels is effects/ripples/kernels.h, the
# one place that lists them, which the C++ reads as it is. The build reads
# the same lines: each kernel's name, CPU family and build flags from its
# row, and its instruction sets from its QTP_RIPPLE_KERNEL_SETS_<Name> line;
# from them come the sources each build compiles, the module's variants and
# the kernel tests' lists of which library holds which kernel.
set(QTP_KERNEL_TABLE_FILE ${PROJECT_SOURCE_DIR}/effects/ripples/kernels.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QTP_KERNEL_TABLE_FILE})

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
# QTP_KERNEL_<Name>_{SOURCE,SETS,FLAGS,LOWER}.
# (Each row ends in a backslash, which a list would take as escaping its
# separator: the rows are matched in the whole text.)
file(READ ${QTP_KERNEL_TABLE_FILE} table_text)
string(REGEX MATCHALL "\n *ROW\\(X, *[A-Za-z0-9]+, *[a-z0-9_]+, *\"[^\"\n]*\", *\"[^\"\n]*\"\\)" rows "${table_text}")
file(STRINGS ${QTP_KERNEL_TABLE_FILE} set_lines REGEX "^#define QTP_RIPPLE_KERNEL_SETS_")
set(QTP_RIPPLE_KERNELS "")
set(QTP_RIPPLE_KERNELS_HERE "")
string(REGEX MATCHALL "\n *ROW\\(" any_rows "${table_text}")
list(LENGTH rows matched)
list(LENGTH any_rows written)
if(NOT matched EQUAL written)
  message(FATAL_ERROR "${QTP_KERNEL_TABLE_FILE}: ${written} kernel rows, ${matched} of the form "
                      "ROW(X, Name, family, \"flags\", \"label\")")
endif()
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\n *ROW\\(X, *([A-Za-z0-9]+), *([a-z0-9_]+), *\"([^\"]*)\"" row "${row}")
  set(name ${CMAKE_MATCH_1})
  set(family ${CMAKE_MATCH_2})
  separate_arguments(flags UNIX_COMMAND "${CMAKE_MATCH_3}")
  set(sets "")
  set(found FALSE)
  foreach(line IN LISTS set_lines)
    if(line MATCHES "^#define QTP_RIPPLE_KERNEL_SETS_${name}\\(Y\\)(.*)$")
      string(REGEX MATCHALL "Y\\([a-z0-9_]+\\)" sets "${CMAKE_MATCH_1}")
      list(TRANSFORM sets REPLACE "^Y\\((.*)\\)$" "\\1")
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${QTP_KERNEL_TABLE_FILE}: no QTP_RIPPLE_KERNEL_SETS_${name} line")
  endif()
  string(TOLOWER ${name} lower)
  set(QTP_KERNEL_${name}_LOWER ${lower})
  set(QTP_KERNEL_${name}_SOURCE ${PROJECT_SOURCE_DIR}/effects/ripples/ripples_${lower}.cpp)
  set(QTP_KERNEL_${name}_SETS ${sets})
  set(QTP_KERNEL_${name}_FLAGS ${flags})
  list(APPEND QTP_RIPPLE_KERNELS ${name})
  if(family STREQUAL "any" OR family IN_LIST QTP_CPU_FAMILIES)
    list(APPEND QTP_RIPPLE_KERNELS_HERE ${name})
  endif()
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
