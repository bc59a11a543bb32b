// The two ends of the suite's check that tests leave the source tree as they found it:
//   source_tree_check before <source dir> <listing>   lists the tree before any test runs
//   source_tree_check after <source dir> <listing>    names what the run added; exit 1 then
// Entries that were there before the run (a developer's own files) are never reported.
// Without a listing taken before, "after" has nothing to compare with and exits 77 (skipped).
#include <cstdio>
#include <string>
#include <vector>

#include "tests/source_tree/tree_listing.h"

int main(int argc, char **argv)
{
    if (argc != 4 || (std::string(argv[1]) != "before" && std::string(argv[1]) != "after")) {
        std::fprintf(stderr, "usage: %s before|after <source dir> <listing file>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1], root = argv[2], listing = argv[3];
    std::vector<std::string> now = srctree::listTree(root);
    if (mode == "before") {
        if (!srctree::writeListing(listing, now)) {
            std::fprintf(stderr, "cannot write the listing %s\n", listing.c_str());
            return 1;
        }
        std::printf("%zu entries in %s before the tests\n", now.size(), root.c_str());
        return 0;
    }
    std::vector<std::string> before;
    if (!srctree::readListing(listing, &before)) {
        std::printf("no listing of %s taken before the tests (%s): nothing to compare\n", root.c_str(),
                    listing.c_str());
        return 77;
    }
    std::remove(listing.c_str());  // a later run on its own takes a new one first
    std::vector<std::string> added = srctree::newEntries(before, now);
    if (added.empty()) {
        std::printf("the tests left the source tree %s as they found it\n", root.c_str());
        return 0;
    }
    std::printf("the tests left %zu new entries in the source tree %s:\n", added.size(), root.c_str());
    for (const std::string &e : added) std::printf("  %s\n", e.c_str());
    return 1;
}
