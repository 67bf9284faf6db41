# The agent's support folder, update check and birthday greeting. Included from
# agent/CMakeLists.txt; the paths are relative to the agent folder.
add_library(agent_extras STATIC
  ${CMAKE_CURRENT_LIST_DIR}/modApplicationSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserModule.cpp
)
target_include_directories(agent_extras PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(agent_extras PUBLIC platform)
