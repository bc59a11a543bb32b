// A test fixture over one KDV library of 0.001 user units per database unit, written straight
// into its file in a fresh temporary directory, and the records read back with the test-side
// record dumper.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/kdv_writer.h"
#include "tests/common/stream_dump.h"
#include "tests/support/test_support.h"

class KdvLibraryTest : public ::testing::Test {
protected:
    vtsupport::TempDir tmp{"kdv-library-"};
    std::string dir, path;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        path = dir + "/out.kdv";
        kdv::gdsCloseAll();
        kdv::gGdsWriter.mode = GDS_MODE_DIRECT;
        ASSERT_EQ(kdv::gdsOpenLibrary(path.c_str(), 1e-3, 0.001, "", 0), 0);
    }
    void TearDown() override
    {
        kdv::gdsCloseAll();
        kdv::gGdsWriter.mode = 0;
    }
    // The records behind the library header (HEADER, BGNLIB, LIBNAME, UNITS) up to ENDLIB.
    std::vector<StreamRecord> close()
    {
        EXPECT_EQ(kdv::gdsCloseLibrary(), 0);
        StreamParse p = streamParse(streamReadFile(path));
        EXPECT_TRUE(p.ok) << p.error;
        if (p.records.size() < 5) return {};
        return std::vector<StreamRecord>(p.records.begin() + 4, p.records.end() - 1);
    }
    static std::vector<int> types(const std::vector<StreamRecord> &rs)
    {
        std::vector<int> t;
        for (const StreamRecord &r : rs) t.push_back(r.type);
        return t;
    }
    // The elements, each its records up to and including ENDEL.
    static std::vector<std::vector<StreamRecord>> elements(const std::vector<StreamRecord> &rs)
    {
        std::vector<std::vector<StreamRecord>> out(1);
        for (const StreamRecord &r : rs) {
            out.back().push_back(r);
            if (r.type == GDS_ENDEL) out.emplace_back();
        }
        out.pop_back();
        return out;
    }
};
