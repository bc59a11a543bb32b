# The import test starts the scanner, the writer tests load the film libraries, all from the
# program directory: build them first.
foreach(dep zentrap molvek quandrel brisnet)
  foreach(t filmmerge_test_flm_scan filmmerge_test_flm_writers)
    if(TARGET ${t} AND TARGET ${dep})
      add_dependencies(${t} ${dep})
    endif()
  endforeach()
endforeach()

# The gerbv comparison reads the PNG pictures with libpng.
find_package(PNG QUIET)
if(TARGET filmmerge_test_flm_gerbv)
  if(PNG_FOUND)
    target_link_libraries(filmmerge_test_flm_gerbv PRIVATE PNG::PNG)
  endif()
  foreach(dep molvek quandrel)
    if(TARGET ${dep})
      add_dependencies(filmmerge_test_flm_gerbv ${dep})
    endif()
  endforeach()
endif()
