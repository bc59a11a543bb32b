# The runs that check that the engine keeps its geometry (undefined D-codes, thermals, units,
# a GDSII that cannot be written) read the GDSII back with the test-side record reader and
# run the engine, its writer and the scanner.
foreach(t engine_test_uni_undefined_dcode engine_test_uni_thermal_area engine_test_uni_units
          engine_test_uni_incomplete_output)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)
  endif()
  velto_test_depends(${t} dravik mirrolt zentrap vantrix)
endforeach()
