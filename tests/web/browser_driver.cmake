# The browser tests' driver, for the Linux build's tests/web and the Windows
# build's tests/windows: node, npm and Debian's chromium (host programs),
# and the test web_npm_install, which installs the pinned puppeteer-core
# (package-lock.json; no browser is downloaded) into ZQ_WEB_NPM as the
# fixture web_npm. ZQ_BROWSER_TESTS is FALSE, and said, when a part is
# missing: the browser tests are then left out.
find_program(ZQ_NODE node)
find_program(ZQ_NPM npm)
find_program(ZQ_CHROMIUM NAMES chromium chromium-browser)
if(NOT ZQ_NODE OR NOT ZQ_NPM OR NOT ZQ_CHROMIUM)
  message(STATUS "${CMAKE_CURRENT_SOURCE_DIR}: node, npm or chromium missing; the browser tests are left out")
  set(ZQ_BROWSER_TESTS FALSE)
  return()
endif()
set(ZQ_BROWSER_TESTS TRUE)
set(ZQ_WEB_NPM ${CMAKE_BINARY_DIR}/tests/web/npm)
add_test(NAME web_npm_install
  COMMAND ${CMAKE_SOURCE_DIR}/tests/web/npm-install.sh ${CMAKE_SOURCE_DIR}/tests/web ${ZQ_WEB_NPM})
set_tests_properties(web_npm_install PROPERTIES FIXTURES_SETUP web_npm TIMEOUT 300)
