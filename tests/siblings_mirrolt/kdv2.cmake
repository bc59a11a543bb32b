# The pump test loads mirrolt from the program directory.
if(TARGET siblings_mirrolt_test_mirrolt_pump AND TARGET mirrolt)
  add_dependencies(siblings_mirrolt_test_mirrolt_pump mirrolt)
endif()
