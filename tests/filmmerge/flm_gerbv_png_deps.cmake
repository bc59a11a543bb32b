# The gerbv comparisons read the PNG pictures with libpng and write films through molvek
# and quandrel.
find_package(PNG QUIET)
foreach(t filmmerge_test_flm_gerbv filmmerge_test_flm_gerbv_units)
  if(PNG_FOUND AND TARGET ${t})
    target_link_libraries(${t} PRIVATE PNG::PNG)
  endif()
  velto_test_depends(${t} molvek quandrel)
endforeach()
