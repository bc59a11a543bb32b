# The writer fault table runs zentrap from the program directory.
if(TARGET common_test_writer_faults AND TARGET zentrap)
  add_dependencies(common_test_writer_faults zentrap)
endif()
