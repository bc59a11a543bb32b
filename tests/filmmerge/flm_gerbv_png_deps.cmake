# The gerbv comparison reads the PNG pictures with libpng and writes films through molvek
# and quandrel.
find_package(PNG QUIET)
if(PNG_FOUND AND TARGET filmmerge_test_flm_gerbv)
  target_link_libraries(filmmerge_test_flm_gerbv PRIVATE PNG::PNG)
endif()
velto_test_depends(filmmerge_test_flm_gerbv molvek quandrel)
