# The tests load the library from the program directory: build it first.
if(TARGET siblings_plovenk_test_plovenk AND TARGET plovenk)
  add_dependencies(siblings_plovenk_test_plovenk plovenk)
endif()
