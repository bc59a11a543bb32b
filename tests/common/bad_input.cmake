# The bad-input table runs the programs from the program directory.
if(TARGET common_test_bad_input)
  foreach(p velto dravik pellix zentrap)
    if(TARGET ${p})
      add_dependencies(common_test_bad_input ${p})
    endif()
  endforeach()
endif()
