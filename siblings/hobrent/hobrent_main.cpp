// hobrent: "<union log> -shortlog". A recorder (siblings/recorder/recorder.h) that writes the
// log's summary beside it, the log's name with "_cat.log" for its extension.
#include <string>

#include "siblings/recorder/recorder.h"

int main(int argc, char **argv)
{
    std::string log = argc > 1 ? argv[1] : "";
    std::string summary;
    if (!log.empty()) {
        size_t slash = log.find_last_of('/');
        size_t dot = log.find_last_of('.');
        summary =
            (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? log.substr(0, dot)
                                                                                     : log) +
            "_cat.log";
    }
    std::string text = "hobrent summary of " + log + "\n";
    recRunWithOutput("hobrent", argc, argv, summary.c_str(), text.c_str());
}
