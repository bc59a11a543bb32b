# The conversion test runs the engine on the scanner's job and reads its GDSII back; the
# redefinition test runs the scanner.
if(TARGET siblings_zentrap_test_zentrap_convert)
  target_sources(siblings_zentrap_test_zentrap_convert PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)
endif()
velto_test_depends(siblings_zentrap_test_zentrap_convert zentrap dravik mirrolt vantrix)
velto_test_depends(siblings_zentrap_test_zentrap_redefined zentrap)
