// The include rules of the source tree: the data model never includes the view or the
// application, the shared library never includes the programs or the stand-ins, the platform
// layer includes nothing of the project outside itself, and X11 headers are included only by
// the X11 backend. Each broken rule is reported with the file, the line and the include.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/source_tree/tree_listing.h"

namespace srctree {

// The project's top-level folders: an include that starts with one of them names a project
// header.
inline const std::vector<std::string> &projectFolders()
{
    static const std::vector<std::string> folders = {"platform",  "common",   "viewer", "engine",
                                                     "filmmerge", "siblings", "tests"};
    return folders;
}

inline bool startsWith(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The project path of an include of the file (both relative to the root), or empty when it
// names no project header (a system or library header).
inline std::string projectInclude(const std::filesystem::path &root, const std::string &file,
                                  const std::string &target)
{
    // A header beside the file, or one named by a path that climbs out of the file's folder.
    std::error_code ec;
    std::filesystem::path beside = (std::filesystem::path(file).parent_path() / target).lexically_normal();
    bool climbs = startsWith(target, "../") || target.find("/../") != std::string::npos;
    if (!startsWith(beside.string(), "..") && (climbs || std::filesystem::exists(root / beside, ec)))
        return beside.string();
    std::string first = target.substr(0, target.find('/'));
    for (const std::string &f : projectFolders())
        if (first == f && target.size() > f.size()) return target;
    return "";
}

struct IncludeRule {
    const char *scope;                 // files below this folder, or "" for every file
    const char *exempt;                // files below this folder are not bound, or ""
    std::vector<std::string> refused;  // project folders the files may not include ("*": all but scope)
    const char *systemRefused;         // a system include prefix the files may not include, or ""
    const char *text;                  // the rule, as the report gives it
};

inline const std::vector<IncludeRule> &includeRules()
{
    static const std::vector<IncludeRule> rules = {
        {"viewer/data/",
         "",
         {"viewer/display/", "viewer/app/"},
         "",
         "viewer/data never includes viewer/display or viewer/app"},
        {"common/",
         "",
         {"viewer/", "engine/", "filmmerge/", "siblings/"},
         "",
         "common never includes viewer, engine, filmmerge or siblings"},
        {"platform/", "", {"*"}, "", "platform never includes anything outside platform/"},
        {"", "platform/display/x11/", {}, "X11/", "X11 headers are included only under platform/display/x11"},
    };
    return rules;
}

// The target of an #include directive on the line ("<...>" or "\"...\"" kept in *shown),
// or false when the line holds none.
inline bool includeTarget(const std::string &line, std::string *target, std::string *shown)
{
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] != '#') return false;
    p = line.find_first_not_of(" \t", p + 1);
    if (p == std::string::npos || line.compare(p, 7, "include") != 0) return false;
    p = line.find_first_not_of(" \t", p + 7);
    if (p == std::string::npos || (line[p] != '<' && line[p] != '"')) return false;
    size_t end = line.find(line[p] == '<' ? '>' : '"', p + 1);
    if (end == std::string::npos) return false;
    *target = line.substr(p + 1, end - p - 1);
    *shown = line.substr(p, end - p + 1);
    return true;
}

// The broken rules of one file (its path relative to the root): "file:line: includes <what>
// (rule)".
inline std::vector<std::string> checkIncludes(const std::filesystem::path &root, const std::string &file)
{
    std::vector<std::string> found;
    std::ifstream in(root / file, std::ios::binary);
    std::string line;
    bool inComment = false;
    for (int number = 1; std::getline(in, line); ++number) {
        // A block comment that opens a line hides the directives up to its end (one that
        // opens later on a line may be inside a string: "dir/*.gbr").
        if (inComment) {
            inComment = line.find("*/") == std::string::npos;
            continue;
        }
        size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 2, "/*") == 0) {
            inComment = line.find("*/", first + 2) == std::string::npos;
            continue;
        }
        std::string target, shown;
        if (!includeTarget(line, &target, &shown)) continue;
        const std::string project = projectInclude(root, file, target);
        for (const IncludeRule &r : includeRules()) {
            if (!startsWith(file, r.scope) || (*r.exempt && startsWith(file, r.exempt))) continue;
            bool broken = false;
            if (*r.systemRefused && project.empty() && startsWith(target, r.systemRefused)) broken = true;
            for (const std::string &refused : r.refused)
                if (!project.empty() &&
                    (refused == "*" ? !startsWith(project, r.scope) : startsWith(project, refused)))
                    broken = true;
            if (broken)
                found.push_back(file + ":" + std::to_string(number) + ": includes " + shown + " (" + r.text +
                                ")");
        }
    }
    return found;
}

inline bool isSourceFile(const std::filesystem::path &p)
{
    static const std::vector<std::string> exts = {".c", ".cc", ".cpp", ".h", ".hpp"};
    return std::find(exts.begin(), exts.end(), p.extension().string()) != exts.end();
}

// The broken rules of every source file below the root, in path order (the version
// control's folder and build trees are left out).
inline std::vector<std::string> checkTree(const std::filesystem::path &root)
{
    std::vector<std::string> found;
    for (const std::string &entry : listTree(root)) {
        if (entry.back() == '/' || !isSourceFile(entry)) continue;
        std::vector<std::string> more = checkIncludes(root, entry);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

}  // namespace srctree
