# Loads the viewer's URL library as another program would and calls GotoURL once per address
# given after the library path ("<null>" passes a null pointer); prints each result on a line.
import ctypes
import sys

library = ctypes.CDLL(sys.argv[1])
library.GotoURL.argtypes = [ctypes.c_char_p, ctypes.c_int]
library.GotoURL.restype = ctypes.c_int
SW_SHOWNORMAL = 1
for address in sys.argv[2:]:
    text = None if address == "<null>" else address.encode("utf-8")
    print(library.GotoURL(text, SW_SHOWNORMAL))
