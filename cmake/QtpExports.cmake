# The table of the module's exports: the one place that lists them. The
# module's export lists (the Windows module-definition file and the Linux
# version script, both written by QtpPlugin.cmake with export_table.h for
# the C++), the wasm modules' exports, the export and code checks of the
# tests, and the release archives' README and their check are derived from
# it. Also read by the release scripts (cmake -P), so it only sets variables.
#
# A row is "name | ordinal | what it does": the ordinal is the DLL's, what it
# does is what the archives' README says of a primitive.
set(QTP_EXPORT_TABLE
  "primitiveAdd                | 1 | answers the sum of two SmallIntegers"
  "primitivePointillize2Params | 2 | the same with round dots, with separate radius and spacing"
  "primitivePointillize        | 3 | paints random square dots from a source picture into a destination"
  "primitiveWaterRipples1      | 4 | advances a water-ripple animation by one frame and renders it"
  "setInterpreter              | 5 | binds the module to the VM's interpreter proxy"
)

# QTP_EXPORTS (every name, in the table's order), QTP_PRIMITIVE_EXPORTS (the
# primitives among them) and QTP_EXPORT_<name>_{ORDINAL,WHAT}.
set(QTP_EXPORTS "")
set(QTP_PRIMITIVE_EXPORTS "")
foreach(row IN LISTS QTP_EXPORT_TABLE)
  string(REPLACE "|" ";" fields "${row}")
  list(TRANSFORM fields STRIP)
  list(GET fields 0 name)
  list(GET fields 1 QTP_EXPORT_${name}_ORDINAL)
  list(GET fields 2 QTP_EXPORT_${name}_WHAT)
  list(APPEND QTP_EXPORTS ${name})
  if(name MATCHES "^primitive")
    list(APPEND QTP_PRIMITIVE_EXPORTS ${name})
  endif()
endforeach()
