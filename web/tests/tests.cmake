# The wasm variants' tests, under node (found on PATH): each module's
# interface, and each module against the native build's answers to the
# table of cases, which the linux-i386 preset's qtp-web-cases writes (a
# 32-bit VM's answers, as wasm32's interface is the 32-bit one).
find_program(QTP_NODE node REQUIRED)
set(QTP_WEB_CASES ${PROJECT_SOURCE_DIR}/build/linux-i386/bin/qtp-web-cases CACHE FILEPATH
    "qtp-web-cases of a 32-bit-interface build (the linux-i386 preset's unless set), which writes the answers the wasm variants must give")
set(tests ${CMAKE_CURRENT_SOURCE_DIR}/tests)
# The browser, package and property tests import locked npm packages.
if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/node_modules/.package-lock.json)
  message(WARNING "web/node_modules is missing: run 'cd web && npm ci' before the web tests")
endif()
if(NOT EXISTS ${QTP_WEB_CASES})
  message(STATUS "${QTP_WEB_CASES} is not built yet: the web.cases tests need it "
                 "(cmake --preset linux-i386 && cmake --build --preset linux-i386 --target qtp-web-cases)")
endif()
get_property(variants GLOBAL PROPERTY QTP_WASM_MODULES)
string(REPLACE ";" "," variant_list "${variants}")

add_test(NAME web.host COMMAND ${QTP_NODE} --test ${tests}/host.test.mjs)
add_test(NAME web.module COMMAND ${QTP_NODE} --test ${tests}/module.test.mjs)
set_tests_properties(web.module PROPERTIES ENVIRONMENT "QTP_WASM_DIR=${QTP_WEB_DIR};QTP_VARIANTS=${variant_list}")

# Liftoff only: V8's baseline compiler keeps each operation's operands in the
# module's order, so a NaN's payload follows the path that computed it (the
# optimising tier may commute them); paths.test.mjs tells paths apart by it.
add_test(NAME web.paths COMMAND ${QTP_NODE} --liftoff-only --test ${tests}/paths.test.mjs)
set_tests_properties(web.paths PROPERTIES ENVIRONMENT "QTP_WASM_DIR=${QTP_WEB_DIR};QTP_VARIANTS=${variant_list}")

add_test(NAME web.native_cases COMMAND ${QTP_WEB_CASES} table ${QTP_WEB_DIR}/cases.json)
set_tests_properties(web.native_cases PROPERTIES FIXTURES_SETUP web_cases)
foreach(variant ${variants})
  add_test(NAME web.cases.${variant} COMMAND ${QTP_NODE} --test ${tests}/cases.test.mjs)
  set_tests_properties(web.cases.${variant} PROPERTIES FIXTURES_REQUIRED web_cases ENVIRONMENT
    "QTP_CASES=${QTP_WEB_DIR}/cases.json;QTP_WASM=${QTP_WEB_DIR}/QuelvarinTestPlugin-${variant}.wasm")
endforeach()

# The API against the native module: its calls and refusals (web.api),
# sizes past what memory holds (web.sizes) and arbitrary arguments to every
# function (web.arguments, fast-check's seed printed on failure).
foreach(t api sizes arguments)
  add_test(NAME web.${t} COMMAND ${QTP_NODE} --test ${tests}/${t}.test.mjs)
  set_tests_properties(web.${t} PROPERTIES TIMEOUT 120 ENVIRONMENT "QTP_WASM_DIR=${QTP_WEB_DIR};QTP_WEB_CASES=${QTP_WEB_CASES}")
endforeach()
# The npm package: packed, installed offline into a new folder, used there
# from node, from a page without a bundler and from apps bundled by Vite and
# esbuild; its types compiled against a file that uses every function, with
# and without the DOM library.
add_test(NAME web.package COMMAND ${QTP_NODE} --test ${tests}/package.test.mjs)
set_tests_properties(web.package PROPERTIES ENVIRONMENT
  "QTP_WASM_DIR=${QTP_WEB_DIR};QTP_WEB_SOURCE=${CMAKE_CURRENT_SOURCE_DIR};QTP_WEB_CASES=${QTP_WEB_CASES}")

# The page in headless Chromium (Debian's /usr/bin/chromium), driven by
# playwright-core from web/node_modules (npm ci in web/; .ci/run does it).
add_test(NAME web.browser COMMAND ${QTP_NODE} --test ${tests}/browser.test.mjs)
set_tests_properties(web.browser PROPERTIES ENVIRONMENT
  "QTP_PAGE=${QTP_WEB_DIR}/index.html;QTP_WEB_CASES=${QTP_WEB_CASES};QTP_PNG=${PROJECT_SOURCE_DIR}/docs/gallery/rounds.png")
add_test(NAME web.page COMMAND ${QTP_NODE} --test ${tests}/page.test.mjs)
set_tests_properties(web.page PROPERTIES ENVIRONMENT
  "QTP_PAGE=${QTP_WEB_DIR}/index.html;QTP_WEB_CASES=${QTP_WEB_CASES}")
# The other engines: Firefox ESR (Debian's firefox-esr) through
# puppeteer-core, WebKit (Debian's webkit2gtk-driver, on a display of
# xvfb-run's) through selenium-webdriver.
find_program(QTP_XVFB_RUN xvfb-run REQUIRED)
add_test(NAME web.firefox COMMAND ${QTP_NODE} --test ${tests}/engines.test.mjs)
add_test(NAME web.webkit COMMAND ${QTP_XVFB_RUN} -a ${QTP_NODE} --test ${tests}/engines.test.mjs)
foreach(engine firefox webkit)
  set_tests_properties(web.${engine} PROPERTIES ENVIRONMENT
    "QTP_ENGINE=${engine};QTP_PAGE=${QTP_WEB_DIR}/index.html;QTP_WEB_CASES=${QTP_WEB_CASES}")
endforeach()
