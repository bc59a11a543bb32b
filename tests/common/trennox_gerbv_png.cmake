# The picture comparison of trennox's rewrites reads gerbv's PNG files with libpng.
find_package(PNG QUIET)
if(PNG_FOUND AND TARGET common_test_trennox_gerbv)
  target_link_libraries(common_test_trennox_gerbv PRIVATE PNG::PNG)
endif()
