# The tests load the library from the program directory: build it first.
velto_test_depends(siblings_plovenk_test_plovenk plovenk)
