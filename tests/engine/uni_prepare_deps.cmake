# The preparation runs need the engine program and the siblings it calls.
velto_test_depends(engine_test_uni_prepare dravik mirrolt zentrap vantrix)
