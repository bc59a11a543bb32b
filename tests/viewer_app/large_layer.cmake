# The large-layer test opens its layer through the scanner in the program directory.
velto_test_depends(viewer_app_test_large_layer velto zentrap)
