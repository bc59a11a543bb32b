# The mirrolt tests load the library from the program directory and read KDV and GDSII
# files with the test-side record dumper.
if(TARGET siblings_mirrolt_test_mirrolt)
  target_sources(siblings_mirrolt_test_mirrolt PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)
  if(TARGET mirrolt)
    add_dependencies(siblings_mirrolt_test_mirrolt mirrolt)
  endif()
endif()
