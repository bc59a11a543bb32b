# The launcher tests run the test child program of tests/platform_sys.
if(TARGET common_test_launcher)
  add_dependencies(common_test_launcher velto_test_child velto_testlib)
  target_compile_definitions(common_test_launcher PRIVATE
    VELTO_TEST_CHILD="$<TARGET_FILE:velto_test_child>"
    VELTO_TEST_LIB="$<TARGET_FILE:velto_testlib>")
endif()
