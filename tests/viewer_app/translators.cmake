# The translator tests start the recorders of the program directory and load crennik.
velto_test_depends(viewer_app_test_translators velto jvktool dalvrin crennik)
velto_test_depends(viewer_app_test_rule_tools velto fostrel jvktool polmane)
