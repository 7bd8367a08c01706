# The module's exports, read from plugin/primitives.json, the one list of
# them. Including it writes nothing, so the release scripts (cmake -P)
# read it too. It sets:
#   QTP_EXPORTS            every export, in ordinal order
#   QTP_PRIMITIVE_EXPORTS  the primitives among them, in ordinal order
#   QTP_EXPORT_<name>_ORDINAL, QTP_EXPORT_<name>_WHAT  (what the archives'
#                          README says of it)
#   QTP_PRIMITIVE_<name>_SHORT      its short name (Add, Square, ...)
#   QTP_PRIMITIVE_<name>_ARGUMENTS  its arguments' names, in the order
#                          Smalltalk passes them
#   QTP_PRIMITIVE_<name>_KINDS      their kinds: integer, pixels or heights
# qtp_write_export_lists() writes what the compilers and linkers take from it.
include_guard(GLOBAL)
cmake_path(ABSOLUTE_PATH CMAKE_CURRENT_LIST_DIR NORMALIZE OUTPUT_VARIABLE qtp_cmake_dir)
cmake_path(GET qtp_cmake_dir PARENT_PATH qtp_source_dir)
set(QTP_PRIMITIVE_TABLE ${qtp_source_dir}/plugin/primitives.json)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QTP_PRIMITIVE_TABLE})
endif()
file(READ ${QTP_PRIMITIVE_TABLE} qtp_table)

set(qtp_primitives "")
set(qtp_kinds integer pixels heights)
# Reads the export at <path...> of the table into the variables above.
macro(qtp_read_export)
  string(JSON qtp_name GET "${qtp_table}" ${ARGN} name)
  string(JSON qtp_ordinal GET "${qtp_table}" ${ARGN} ordinal)
  if(DEFINED qtp_at_${qtp_ordinal})
    message(FATAL_ERROR "${QTP_PRIMITIVE_TABLE}: ordinal ${qtp_ordinal} of ${qtp_name} is also ${qtp_at_${qtp_ordinal}}'s")
  endif()
  set(qtp_at_${qtp_ordinal} ${qtp_name})
  set(QTP_EXPORT_${qtp_name}_ORDINAL ${qtp_ordinal})
  string(JSON QTP_EXPORT_${qtp_name}_WHAT GET "${qtp_table}" ${ARGN} what)
endmacro()

string(JSON qtp_count LENGTH "${qtp_table}" primitives)
math(EXPR qtp_last "${qtp_count} - 1")
foreach(qtp_p RANGE ${qtp_last})
  qtp_read_export(primitives ${qtp_p})
  list(APPEND qtp_primitives ${qtp_name})
  string(JSON QTP_PRIMITIVE_${qtp_name}_SHORT GET "${qtp_table}" primitives ${qtp_p} short)
  set(QTP_PRIMITIVE_${qtp_name}_ARGUMENTS "")
  set(QTP_PRIMITIVE_${qtp_name}_KINDS "")
  string(JSON qtp_argc LENGTH "${qtp_table}" primitives ${qtp_p} arguments)
  set(qtp_a 0)
  while(qtp_a LESS qtp_argc)
    string(JSON qtp_arg GET "${qtp_table}" primitives ${qtp_p} arguments ${qtp_a} 0)
    string(JSON qtp_kind GET "${qtp_table}" primitives ${qtp_p} arguments ${qtp_a} 1)
    if(NOT qtp_kind IN_LIST qtp_kinds)
      message(FATAL_ERROR "${QTP_PRIMITIVE_TABLE}: ${qtp_name}'s ${qtp_arg} is of kind '${qtp_kind}', "
                          "not one of ${qtp_kinds}")
    endif()
    list(APPEND QTP_PRIMITIVE_${qtp_name}_ARGUMENTS ${qtp_arg})
    list(APPEND QTP_PRIMITIVE_${qtp_name}_KINDS ${qtp_kind})
    math(EXPR qtp_a "${qtp_a} + 1")
  endwhile()
endforeach()
qtp_read_export(binding)

# The ordinals number the exports from 1 with no gap, as the DLL's do.
set(QTP_EXPORTS "")
set(QTP_PRIMITIVE_EXPORTS "")
math(EXPR qtp_exports "${qtp_count} + 1")
foreach(qtp_o RANGE 1 ${qtp_exports})
  if(NOT DEFINED qtp_at_${qtp_o})
    message(FATAL_ERROR "${QTP_PRIMITIVE_TABLE}: no export has ordinal ${qtp_o}")
  endif()
  list(APPEND QTP_EXPORTS ${qtp_at_${qtp_o}})
  if(qtp_at_${qtp_o} IN_LIST qtp_primitives)
    list(APPEND QTP_PRIMITIVE_EXPORTS ${qtp_at_${qtp_o}})
  endif()
endforeach()

# qtp_write_export_lists(<dir>)
# Writes into <dir> the module-definition file (names, ordinals and the
# export directory's name) as QTP_DEF_FILE, the version script as
# QTP_EXPORTS_MAP, and export_table.h for the C++: QTP_EXPORTS(X), with
# X(name, ordinal) for each export in ordinal order, and
# QTP_PRIMITIVES(P, A), with P(short, name, argc, arguments) for each
# primitive in the file's order, its arguments A(name, Kind) in the order
# Smalltalk passes them; QTP_MOST_ARGUMENTS is the longest list.
function(qtp_write_export_lists dir)
  set(def "LIBRARY QuelvarinTestPlugin.dll\nEXPORTS\n")
  set(map "{\n  global:\n")
  set(exports "")
  foreach(name IN LISTS QTP_EXPORTS)
    string(APPEND def "    ${name} @${QTP_EXPORT_${name}_ORDINAL}\n")
    string(APPEND map "    ${name};\n")
    string(APPEND exports " \\\n    X(${name}, ${QTP_EXPORT_${name}_ORDINAL})")
  endforeach()
  string(APPEND map "  local:\n    *;\n};\n")
  set(primitives "")
  set(most 0)
  foreach(name IN LISTS qtp_primitives)
    set(arguments "")
    set(kinds ${QTP_PRIMITIVE_${name}_KINDS})
    set(i 0)
    foreach(arg IN LISTS QTP_PRIMITIVE_${name}_ARGUMENTS)
      list(GET kinds ${i} kind)
      # The kind as the model's ArgKind spells it: pixels is Pixels.
      string(SUBSTRING ${kind} 0 1 first)
      string(SUBSTRING ${kind} 1 -1 rest)
      string(TOUPPER ${first} first)
      string(APPEND arguments " A(${arg}, ${first}${rest})")
      math(EXPR i "${i} + 1")
    endforeach()
    if(i GREATER most)
      set(most ${i})
    endif()
    string(APPEND primitives " \\\n    P(${QTP_PRIMITIVE_${name}_SHORT}, ${name}, ${i},${arguments})")
  endforeach()
  set(QTP_DEF_FILE ${dir}/QuelvarinTestPlugin.def PARENT_SCOPE)
  set(QTP_EXPORTS_MAP ${dir}/exports.map PARENT_SCOPE)
  file(CONFIGURE OUTPUT ${dir}/QuelvarinTestPlugin.def CONTENT "${def}")
  file(CONFIGURE OUTPUT ${dir}/exports.map CONTENT "${map}")
  file(CONFIGURE OUTPUT ${dir}/export_table.h CONTENT
"// Written by cmake/QtpExports.cmake from plugin/primitives.json.
#ifndef QTP_EXPORT_TABLE_H
#define QTP_EXPORT_TABLE_H
#define QTP_EXPORTS(X)${exports}
#define QTP_PRIMITIVES(P, A)${primitives}
#define QTP_MOST_ARGUMENTS ${most}
#endif
")
endfunction()
