# The fuzz build's instrumentation (QTP_FUZZ_ENGINE=libfuzzer, the "fuzz" preset:
# clang, QTP_SANITIZE=address,undefined,fuzzer-no-link for every target):
# which code steers the fuzzer, and how. Included after the effects' objects
# and before the module and its variants are added, which it sets up here;
# qtp_fuzz_instrumentation() then applies the rest to the host, the model and the
# fuzz targets once they exist.
if(NOT QTP_FUZZ_ENGINE STREQUAL "libfuzzer")
  function(qtp_fuzz_instrumentation)
  endfunction()
  return()
endif()

# The sanitizer and coverage runtimes live in the fuzzer executable that
# loads the module, so the modules' references to them can only be resolved
# at load time.
set(QTP_MODULE_UNDEFINED_SYMBOLS -Wl,-z,undefs)

# The fuzzer is steered by the module's comparisons where they decide
# something: the argument checks, the dispatch, the placement and the
# clipping. The loops over pixels, cells and splash footprints compare
# counters with their bounds, a callback for every element that steers
# nothing, so those files keep their edges but not the comparison callbacks:
# the fast paths, and the plain loops and splashes every build has.
set(element_loops dots/dots_plain.cpp ripples/splashes.cpp ripples/ripples_plain.cpp)
list(TRANSFORM element_loops PREPEND ${QTP_EFFECTS_DIR}/)
set_source_files_properties(${element_loops} ${QTP_FAST_PATH_SOURCES}
  PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)

# The plain-loops variant is the module's second judge, not what the fuzzer
# steers by: its branches are the model's, which has coverage of its own. It
# keeps ASan and UBSan but carries no coverage instrumentation, which cost a
# counter on every pixel it tests: its own compilation of the effects.
set(QTP_UNCOVERED -fno-sanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,pc-table)
qtp_add_effects(SUFFIX _uncovered PLAIN)
target_compile_options(qtp_effects_uncovered PRIVATE ${QTP_UNCOVERED})
set(QTP_VARIANT_EFFECTS_SUFFIX_Plain _uncovered)

function(qtp_fuzz_instrumentation)
  if(TARGET QuelvarinTestPluginPlain)
    target_compile_options(QuelvarinTestPluginPlain PRIVATE ${QTP_UNCOVERED})
    target_compile_options(qtp_dispatch_Plain PRIVATE ${QTP_UNCOVERED})
  endif()
  # The fuzzer is steered by the module's branches: not by the model's, nor
  # by the host's own loops (object memory, snapshots), which would only slow
  # every input down.
  # On their sources, so that it comes after the -fsanitize of qtp_options.
  foreach(target qtp_host qtp_model)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    list(TRANSFORM sources PREPEND ${dir}/)
    set_source_files_properties(${sources} TARGET_DIRECTORY ${target}
      PROPERTIES COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
  endforeach()
  # Each fuzz target is a libFuzzer binary.
  get_property(targets GLOBAL PROPERTY QTP_FUZZ_TARGETS)
  foreach(target IN LISTS targets)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  endforeach()
endfunction()
