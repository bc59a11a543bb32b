# The extraction runs start sorvex (and dravik for the reference) from the program directory.
velto_test_depends(viewer_app_test_extract_run velto sorvex dravik)
velto_test_depends(viewer_app_test_extract velto_test_child)
velto_test_depends(viewer_app_test_extract_x11 velto)
velto_test_depends(viewer_app_test_extract molvek zentrap vantrix)
