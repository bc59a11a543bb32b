// Runs of the real viewer on Gerber files named on its command line, headless, in a private
// directory that holds the files, the settings directory and the work directory: what it
// printed (message boxes of a batch run go to standard error), the extents it wrote, the
// job of its work directory and the snapshots of its windows.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/viewer_app/app_test_util.h"
#include "tests/viewer_app/velto_run.h"

namespace apptest {

class CmdlineRun {
public:
    // Starts velto in the directory with the words after the program name (and -gbrexts:,
    // which writes extents() once the layers are drawn, when asked), each run with the same
    // settings: a black view in a fixed window, the work directory beside the files. The
    // snapshots of its windows go to snapshots().
    void start(const std::string &tag, std::vector<std::string> words, bool withExtents = false)
    {
        tag_ = tag;
        if (withExtents) words.push_back("-gbrexts:" + extents());
        vtsupport::writeFile(cfg.file("velto.ini"), "[velto]\nGeometry=0,0x1400,1000\nVUBKGND=0,0,0\n"
                                                    "VUERR=0,0,255\nTmpDir=" +
                                                        dir.path() + "\n");
        std::filesystem::create_directories(snapshots());
        std::vector<std::string> env = {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + cfg.path(),
                                        "VELTO_SNAPSHOT_DIR=" + snapshots(), "TMPDIR=" + dir.path()};
        run_ = std::make_unique<VeltoRun>(words, dir.path(), env, log());
    }

    bool started() const { return run_ && run_->started(); }
    std::string log() const { return dir.file(tag_ + ".log"); }
    std::string printed() const { return vtsupport::readFile(log()); }
    std::string snapshots() const { return dir.file("snap_" + tag_); }
    std::string extents() const { return dir.file("extents_" + tag_ + ".txt"); }

    bool waitForExtents(int seconds = 60) { return run_->waitForFile(extents(), seconds); }

    // Waits until the program printed the text; false when it ended or the time ran out first.
    bool waitForPrinted(const std::string &text, int seconds = 30)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (printed().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The jobs of the work directories while the program runs (not the duplicate-D-code
    // test's scan outputs).
    std::vector<std::string> workJobs() const
    {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
            if (e.path().filename().string().rfind("velto_work$", 0) != 0) continue;
            for (const auto &f : std::filesystem::directory_iterator(e.path()))
                if (f.path().extension() == ".job" && !f.path().stem().string().ends_with("_scn"))
                    out.push_back(f.path().string());
        }
        return out;
    }

    // The largest snapshot (the main window with its view composed in); empty when none.
    std::string mainSnapshot() const
    {
        std::string best;
        std::uintmax_t size = 0;
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(snapshots(), ec)) {
            std::string name = e.path().filename().string();
            if (name.rfind("VELTO-", 0) != 0 || e.path().extension() != ".png") continue;
            std::uintmax_t s = std::filesystem::file_size(e.path(), ec);
            if (!ec && s > size) {
                size = s;
                best = e.path().string();
            }
        }
        return best;
    }

    int endSession() { return run_->endSession(); }

    vtsupport::TempDir dir, cfg;

private:
    std::string tag_;
    std::unique_ptr<VeltoRun> run_;
};

}  // namespace apptest
