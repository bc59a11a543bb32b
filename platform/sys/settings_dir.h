// The user's settings directory and the mapping of the programs' fixed Windows locations
// ("c:\velto.ini", "C:\plot.cfg", ...) into it.
#pragma once

#include <string>

// $VELTO_CONFIG_DIR, else $XDG_CONFIG_HOME/velto, else $HOME/.config/velto (empty variables
// count as unset). Created with mode 0700 when missing. Read from the environment on every
// call, so that a test may point it elsewhere.
std::string sysSettingsDir();

// "c:\NAME" or "C:/NAME" (NAME without further separators) becomes
// "<settings dir>/<NAME in lower case>"; any other path is returned unchanged.
std::string sysMapFixedPath(const std::string &path);
