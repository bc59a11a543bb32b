# The writer fault table runs zentrap and dravik (with its GDSII writer) from the program
# directory.
if(TARGET common_test_writer_faults)
  foreach(p zentrap dravik mirrolt)
    if(TARGET ${p})
      add_dependencies(common_test_writer_faults ${p})
    endif()
  endforeach()
endif()
