# qtp_add_plugin(<target> <output-dir>)
# Builds the module as a loadable library named QuelvarinTestPlugin in
# <output-dir>: libQuelvarinTestPlugin.so on Linux, QuelvarinTestPlugin.dll on
# Windows. Its exports are exactly the module's names.
set(QTP_PLUGIN_SOURCES
  ${PROJECT_SOURCE_DIR}/plugin/set_interpreter.cpp
  ${PROJECT_SOURCE_DIR}/plugin/primitive_add.cpp
  ${PROJECT_SOURCE_DIR}/effects/random.cpp
  ${PROJECT_SOURCE_DIR}/effects/pixels.cpp
  ${PROJECT_SOURCE_DIR}/effects/pointillize.cpp
  ${PROJECT_SOURCE_DIR}/effects/pointillize2_params.cpp
  ${PROJECT_SOURCE_DIR}/effects/water_ripples.cpp
  ${PROJECT_SOURCE_DIR}/effects/ripples_reference.cpp
)

function(qtp_add_plugin target outdir)
  add_library(${target} MODULE ${QTP_PLUGIN_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/plugin ${PROJECT_SOURCE_DIR}/effects)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME QuelvarinTestPlugin
    LIBRARY_OUTPUT_DIRECTORY ${outdir}
    RUNTIME_OUTPUT_DIRECTORY ${outdir})
  if(WIN32)
    # The module-definition file names the exports, their ordinals and the
    # export directory's name; no "lib" prefix on a Windows plugin.
    target_sources(${target} PRIVATE
      ${PROJECT_SOURCE_DIR}/plugin/dll_main.cpp
      ${PROJECT_SOURCE_DIR}/plugin/QuelvarinTestPlugin.def)
    set_target_properties(${target} PROPERTIES PREFIX "")
  else()
    set(map ${PROJECT_SOURCE_DIR}/plugin/exports.map)
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,-z,defs)
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map})
    target_link_libraries(${target} PRIVATE m)
  endif()
endfunction()
