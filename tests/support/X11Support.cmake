# Test support for real X: a private Xvfb with a window manager, and test clients.
# Included by the X11 tests and by the benchmarks, whichever comes first defines the targets.
if(NOT TARGET x11_test_support)
  add_library(x11_test_support STATIC
    ${CMAKE_SOURCE_DIR}/tests/support/XvfbSession.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/XTestClient.cpp)
  target_link_libraries(x11_test_support PUBLIC zr_include_root PkgConfig::XCB)

  add_executable(zr-testclient ${CMAKE_SOURCE_DIR}/tests/support/TestClientMain.cpp)
  target_link_libraries(zr-testclient PRIVATE x11_test_support)
endif()
