// Listings of the source tree, to see what a test run left there: every entry below the root
// (folders end in '/'), without the version control's folder and build trees, and the
// entries of one listing that another lacks.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace srctree {

// A build tree (a CMake cache at its top) inside the source tree is not source.
inline bool isBuildTree(const std::filesystem::path &dir)
{
    std::error_code ec;
    return std::filesystem::exists(dir / "CMakeCache.txt", ec);
}

// The entries below the root, sorted; links are listed, never followed.
inline std::vector<std::string> listTree(const std::filesystem::path &root)
{
    std::vector<std::string> entries;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::filesystem::path &p = it->path();
        std::string rel = p.lexically_relative(root).string();
        bool dir = it->is_directory(ec) && !it->is_symlink(ec);
        if (dir && (rel == ".git" || isBuildTree(p))) {
            it.disable_recursion_pending();
            continue;
        }
        entries.push_back(dir ? rel + "/" : rel);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The entries of after that before lacks; below a new folder only the folder is named.
inline std::vector<std::string> newEntries(const std::vector<std::string> &before,
                                           const std::vector<std::string> &after)
{
    std::set<std::string> known(before.begin(), before.end());
    std::vector<std::string> added;
    for (const std::string &e : after) {
        if (known.count(e)) continue;
        bool inside = false;
        for (const std::string &a : added)
            if (a.back() == '/' && e.compare(0, a.size(), a) == 0) inside = true;
        if (!inside) added.push_back(e);
    }
    return added;
}

// A listing in a file, one entry a line (names with a line break in them are not expected in
// a source tree).
inline bool writeListing(const std::string &path, const std::vector<std::string> &entries)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string &e : entries) out << e << '\n';
    return bool(out.flush());
}

// The listing of a file; false when there is none.
inline bool readListing(const std::string &path, std::vector<std::string> *entries)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    entries->clear();
    for (std::string line; std::getline(in, line);) entries->push_back(line);
    return true;
}

}  // namespace srctree
