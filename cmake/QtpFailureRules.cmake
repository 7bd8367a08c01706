# The failure rules of the primitives are one text, smalltalk/failure-rules.txt.
# The file-in's class comment and docs/smalltalk.md hold it as it stands
# (tests/smalltalk_test.cpp checks both); each archive's README.txt holds it
# indented like the README's other sections, as made here for the release
# to write (cmake/QtpArchiveReadme.cmake); the archive check (tests/archives/)
# looks for it word for word.
set(QTP_FAILURE_RULES_FILE ${CMAKE_CURRENT_LIST_DIR}/../smalltalk/failure-rules.txt)

# Sets `out` to the rules with every line that is not empty indented by two
# spaces (the file starts with one that is not).
function(qtp_failure_rules_for_readme out)
  file(READ ${QTP_FAILURE_RULES_FILE} text)
  string(REGEX REPLACE "\n([^\n])" "\n  \\1" text "${text}")
  set(${out} "  ${text}" PARENT_SCOPE)
endfunction()
