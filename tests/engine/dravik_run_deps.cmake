# The program runs need the engine program built first.
velto_test_depends(engine_test_dravik_run dravik)
