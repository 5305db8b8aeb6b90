# The tests of the web package (web/), registered in the normal build: the library built with
# emscripten into <build>/web, its JavaScript package tested under node's test runner, and the
# demo page in Debian's headless Chromium.
#
#   web.build    (fixture) web/build.sh <build>/web --npm: the module, the package, npm ci
#   web.module   test/zenkor.test.mjs: the client cases and the module's own
#   web.types    test/types.test.mjs: the TypeScript declarations against the module
#   web.page     test/page.test.mjs: the page, dragged with the mouse, against the Python client
#
# Without emscripten or node (make test-web installs them: tools/ensure_web_packages.sh) the
# three tests are registered as skips that say so; web.page skips by itself without Chromium
# or playwright-core, web.types without typescript. Not in a sanitizer or fuzz build, where
# they would only run again the same.
if(ZENKOR_SANITIZE OR ZENKOR_FUZZ)
  return()
endif()

find_program(ZENKOR_EMCMAKE emcmake)
find_program(ZENKOR_NODE node)
find_program(ZENKOR_NPM npm)
set(WEB_BUILD ${CMAKE_BINARY_DIR}/web)
set(WEB_TESTS web.module web.types web.page)

if(NOT ZENKOR_EMCMAKE OR NOT ZENKOR_NODE)
  set(absent)
  if(NOT ZENKOR_EMCMAKE)
    list(APPEND absent "emscripten (Debian emscripten)")
  endif()
  if(NOT ZENKOR_NODE)
    list(APPEND absent "node")
  endif()
  string(JOIN " and " absent ${absent})
  foreach(test ${WEB_TESTS})
    add_test(NAME ${test} COMMAND bash -c "echo '${test} skipped: no ${absent}; make test-web installs what is missing'; exit 77")
  endforeach()
  set_tests_properties(${WEB_TESTS} PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()

set(npm)
if(ZENKOR_NPM)
  set(npm --npm)
endif()
add_test(NAME web.build COMMAND bash ${CMAKE_SOURCE_DIR}/web/build.sh ${WEB_BUILD} ${npm})
set_tests_properties(web.build PROPERTIES FIXTURES_SETUP web TIMEOUT 1800)

set(WEB_PACKAGE ${WEB_BUILD}/package)
add_test(NAME web.module COMMAND ${ZENKOR_NODE} ${WEB_PACKAGE}/test/zenkor.test.mjs)
add_test(NAME web.types COMMAND ${ZENKOR_NODE} ${WEB_PACKAGE}/test/types.test.mjs)
add_test(NAME web.page COMMAND ${ZENKOR_NODE} ${WEB_PACKAGE}/test/page.test.mjs)
set_tests_properties(${WEB_TESTS} PROPERTIES FIXTURES_REQUIRED web SKIP_RETURN_CODE 77 TIMEOUT 300
                     ENVIRONMENT "ZENKOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZENKOR=$<TARGET_FILE:zenkor>;ZENKOR_WEB_SCREENSHOT=${WEB_BUILD}/demo.png;PYTHONDONTWRITEBYTECODE=1")
