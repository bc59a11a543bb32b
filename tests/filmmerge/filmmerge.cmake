# The import test starts the scanner, the writer tests load the film libraries, all from the
# program directory: build them first.
foreach(dep zentrap molvek quandrel brisnet)
  foreach(t filmmerge_test_flm_scan filmmerge_test_flm_writers)
    if(TARGET ${t} AND TARGET ${dep})
      add_dependencies(${t} ${dep})
    endif()
  endforeach()
endforeach()

# The gerbv comparisons read the PNG pictures with libpng and write films through the film
# writers of the program directory.
find_package(PNG QUIET)
foreach(t filmmerge_test_flm_gerbv filmmerge_test_flm_gerbv_units)
  if(TARGET ${t} AND PNG_FOUND)
    target_link_libraries(${t} PRIVATE PNG::PNG)
  endif()
endforeach()
velto_test_needs(TESTS filmmerge_test_flm_gerbv filmmerge_test_flm_gerbv_units BUILT molvek quandrel)
