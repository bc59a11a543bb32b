# sorvex runs from the program directory.
velto_test_depends(siblings_sorvex_test_sorvex sorvex)
