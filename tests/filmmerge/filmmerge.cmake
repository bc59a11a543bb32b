# The import test starts the scanner from the program directory: build it first.
if(TARGET filmmerge_test_flm_scan AND TARGET zentrap)
  add_dependencies(filmmerge_test_flm_scan zentrap)
endif()
