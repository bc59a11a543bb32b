# The scanner tests run the program from the program directory: build it first.
foreach(zentrap_test siblings_zentrap_test_zentrap_outputs siblings_zentrap_test_zentrap_cmdline
        siblings_zentrap_test_zentrap_corpus siblings_zentrap_test_zentrap_engine)
  if(TARGET ${zentrap_test} AND TARGET zentrap)
    add_dependencies(${zentrap_test} zentrap)
  endif()
endforeach()

# The conversion test also runs the engine on the scanner's job and reads its GDSII back.
velto_test_needs(STREAM_DUMP TESTS siblings_zentrap_test_zentrap_convert BUILT zentrap dravik mirrolt vantrix)
velto_test_needs(TESTS siblings_zentrap_test_zentrap_redefined BUILT zentrap)
