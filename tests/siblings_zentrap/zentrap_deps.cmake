# The scanner tests run the program from the program directory: build it first.
foreach(t outputs cmdline corpus engine golden)
  velto_test_depends(siblings_zentrap_test_zentrap_${t} zentrap)
endforeach()
# The readerClean test calls the scan and the reader's pass directly.
if(TARGET siblings_zentrap_test_zentrap_reader_clean)
  target_sources(siblings_zentrap_test_zentrap_reader_clean PRIVATE
    ${CMAKE_SOURCE_DIR}/siblings/zentrap/zentrap_scan.cpp ${CMAKE_SOURCE_DIR}/siblings/zentrap/zentrap_fault.cpp)
endif()
