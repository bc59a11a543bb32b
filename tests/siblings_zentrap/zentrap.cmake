# The scanner tests run the program from the program directory: build it first.
foreach(zentrap_test siblings_zentrap_test_zentrap_outputs siblings_zentrap_test_zentrap_cmdline
        siblings_zentrap_test_zentrap_corpus siblings_zentrap_test_zentrap_engine)
  if(TARGET ${zentrap_test} AND TARGET zentrap)
    add_dependencies(${zentrap_test} zentrap)
  endif()
endforeach()
