// pewlish: "'<in>' -sea -sh -max:8192 '-o:<scan file>'". A recorder (siblings/recorder/recorder.h)
// that takes the single quotes off its arguments and writes the scan file.
#include <string>

#include "siblings/recorder/recorder.h"

int main(int argc, char **argv)
{
    std::string in, scan;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.size() >= 2 && a.front() == '\'' && a.back() == '\'') a = a.substr(1, a.size() - 2);
        if (a.rfind("-o:", 0) == 0) scan = a.substr(3);
        else if (a[0] != '-' && in.empty()) in = a;
    }
    std::string text = "SCAN\n" + in + "\n";
    recRunWithOutput("pewlish", argc, argv, scan.c_str(), text.c_str());
}
