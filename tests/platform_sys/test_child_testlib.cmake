# Test child program and test library of the process, dynamic-library and launcher tests.
# Both land in the program directory, as sibling programs and libraries do.
add_executable(velto_test_child ${CMAKE_CURRENT_LIST_DIR}/proc_child.cpp)
target_link_libraries(velto_test_child PRIVATE platform)
set_target_properties(velto_test_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})

add_library(velto_testlib MODULE ${CMAKE_CURRENT_LIST_DIR}/proc_testlib.cpp)
set_target_properties(velto_testlib PROPERTIES PREFIX "" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})

foreach(t platform_sys_test_process platform_sys_test_dynlib platform_sys_test_strings common_test_launcher)
  if(TARGET ${t})
    add_dependencies(${t} velto_test_child velto_testlib)
    target_compile_definitions(${t} PRIVATE
      VELTO_TEST_CHILD="$<TARGET_FILE:velto_test_child>"
      VELTO_TEST_LIB="$<TARGET_FILE:velto_testlib>")
  endif()
endforeach()
