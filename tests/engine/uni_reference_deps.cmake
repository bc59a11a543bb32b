# The comparisons with KLayout's Gerber import run the scanner, the engine and its writer.
velto_test_depends(engine_test_uni_reference dravik mirrolt zentrap vantrix)
