# The tests load the library from the program directory: build it first.
if(TARGET siblings_molvek_test_molvek AND TARGET molvek)
  add_dependencies(siblings_molvek_test_molvek molvek)
endif()
