# The recorder's test runs the program from the program directory: build it first.
if(TARGET siblings_kiltren_test_kiltren AND TARGET kiltren)
  add_dependencies(siblings_kiltren_test_kiltren kiltren)
endif()
