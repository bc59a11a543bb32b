# The mirrolt tests load the library from the program directory; the conversion tests read
# KDV and GDSII files with the test-side record dumper.
velto_test_depends(siblings_mirrolt_test_mirrolt mirrolt)
velto_test_depends(siblings_mirrolt_test_mirrolt_pump mirrolt)
if(TARGET siblings_mirrolt_test_mirrolt)
  target_sources(siblings_mirrolt_test_mirrolt PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)
endif()
