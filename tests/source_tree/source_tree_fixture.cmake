# The suite leaves the source tree as it found it: source_tree_before lists the tree before
# any test runs (every test requires the fixture), source_tree_unchanged fails after the last
# one when the run added entries, naming them.
add_executable(source_tree_check ${CMAKE_CURRENT_LIST_DIR}/source_tree_check.cpp)
set_target_properties(source_tree_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
set(VELTO_TREE_LISTING ${CMAKE_BINARY_DIR}/tests/source_tree_before.txt)
add_test(NAME source_tree_before
         COMMAND source_tree_check before ${CMAKE_SOURCE_DIR} ${VELTO_TREE_LISTING})
add_test(NAME source_tree_unchanged
         COMMAND source_tree_check after ${CMAKE_SOURCE_DIR} ${VELTO_TREE_LISTING})
set_tests_properties(source_tree_before PROPERTIES FIXTURES_SETUP velto_source_tree)
set_tests_properties(source_tree_unchanged PROPERTIES FIXTURES_CLEANUP velto_source_tree
                     SKIP_RETURN_CODE 77)
if(TARGET source_tree_test_tree_listing)
  add_dependencies(source_tree_test_tree_listing source_tree_check)
  target_compile_definitions(source_tree_test_tree_listing PRIVATE
    SOURCE_TREE_CHECK="$<TARGET_FILE:source_tree_check>")
endif()
