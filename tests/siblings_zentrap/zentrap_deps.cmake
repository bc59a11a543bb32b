# The scanner tests run the program from the program directory: build it first.
foreach(t outputs cmdline corpus engine golden)
  velto_test_depends(siblings_zentrap_test_zentrap_${t} zentrap)
endforeach()
