# The plot library's tests read its pictures back with libpng.
find_package(PNG QUIET)
if(TARGET siblings_brumlet_test_brumlet)
  if(PNG_FOUND)
    target_link_libraries(siblings_brumlet_test_brumlet PRIVATE PNG::PNG brumlet)
  endif()
endif()
