# The runs that check that the engine keeps its geometry (undefined D-codes, thermals, units,
# a GDSII that cannot be written) read the GDSII back with the test-side record reader and
# need the engine, its writer and the scanner.
velto_test_needs(STREAM_DUMP
  TESTS engine_test_uni_undefined_dcode engine_test_uni_thermal_area engine_test_uni_units
        engine_test_uni_incomplete_output
  BUILT dravik mirrolt zentrap vantrix)
