# Tests of the support folder, update check and birthday greeting. Included from
# tests/agent/CMakeLists.txt.
zr_add_test(update_check_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateCheckTest.cpp
  LIBS agent_extras platform_qt platform_fake)
zr_add_test(birthday_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BirthdayTest.cpp
  LIBS agent_extras platform_fake platform_vcard)
zr_add_test(application_support_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ApplicationSupportTest.cpp
  LIBS agent_extras)
