/*
 * Checks the generated line tables kLineR, kLineT60 and kLineDb for each key and line: a line
 * counts as present when its ratio is above zero, and an absent one must hold -120 dB at every
 * velocity point. The rows for key 0 and key 36 are pinned by content, then the whole table is
 * checked for counts, limits and levels that never fall as velocity rises.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/Tables.h"

using namespace ombrel;

namespace
{

// Line indexes come out ascending, matching the order of the expected lists.
std::vector<int> presentLines(int key)
{
    std::vector<int> lines;
    for (int j = 0; j < kNumLines; ++j)
        if (kLineR[key][j] > 0.0f)
            lines.push_back(j);
    return lines;
}

} // namespace

TEST(LineTables, Key0Row)
{
    EXPECT_EQ(presentLines(0), (std::vector<int> { 5, 7, 8, 9, 16, 17, 18, 19 }));
    struct Line
    {
        int j;
        float ratio, t60;
    };
    const Line lines[] { { 5, 14.8f, 0.0241f }, { 7, 3.89f, 0.02f }, { 8, 16.3f, 0.139f }, { 9, 11.6f, 0.02f },
        { 16, 13.0f, 3.74f }, { 17, 11.0f, 4.0f }, { 18, 19.0f, 0.952f }, { 19, 20.0f, 1.0f } };
    for (const Line& l : lines)
    {
        EXPECT_EQ(kLineR[0][l.j], l.ratio) << "line " << l.j;
        EXPECT_EQ(kLineT60[0][l.j], l.t60) << "line " << l.j;
    }
    // A strict greater-than keeps the first maximum in line-then-velocity order when levels tie.
    float loudest = -1000.0f;
    int loudestLine = -1, loudestVel = -1;
    for (int j = 0; j < kNumLines; ++j)
        for (int v = 0; v < kLineVelPoints; ++v)
            if (kLineDb[0][j][v] > loudest)
            {
                loudest = kLineDb[0][j][v];
                loudestLine = j;
                loudestVel = v;
            }
    EXPECT_NEAR(loudest, 35.2f, 0.05f);
    EXPECT_EQ(loudestLine, 7);
    // The loudest level of key 0 lies at its top velocity point, as the rising rule in
    // WholeTableShape leads one to expect.
    EXPECT_EQ(loudestVel, kLineVelPoints - 1);
}

TEST(LineTables, Key36Row)
{
    std::vector<int> first18;
    for (int j = 0; j < 18; ++j)
        first18.push_back(j);
    EXPECT_EQ(presentLines(36), first18);

    float rMin = 1e9f, rMax = 0.0f, tMin = 1e9f, tMax = 0.0f;
    int tMinLine = -1, tMaxLine = -1;
    for (int j : first18)
    {
        rMin = std::min(rMin, kLineR[36][j]);
        rMax = std::max(rMax, kLineR[36][j]);
        // Strict compares keep the lowest line index when two lines share the extreme decay time.
        if (kLineT60[36][j] < tMin)
            tMin = kLineT60[36][j], tMinLine = j;
        if (kLineT60[36][j] > tMax)
            tMax = kLineT60[36][j], tMaxLine = j;
    }
    EXPECT_EQ(rMin, 0.474f);
    EXPECT_EQ(rMax, 11.2f);
    EXPECT_EQ(tMin, 0.0214f);
    EXPECT_EQ(tMinLine, 0);
    EXPECT_EQ(tMax, 3.32f);
    EXPECT_EQ(tMaxLine, 16);

    struct Soft
    {
        int j;
        float db;
    };
    // Levels at velocity point 0; the -120 entries belong to present lines whose softest level
    // equals the absent-line floor.
    const Soft softest[] { { 0, -28.3f }, { 1, -26.8f }, { 2, -36.1f }, { 17, -39.5f }, { 3, -120.0f },
        { 6, -120.0f }, { 7, -120.0f }, { 9, -120.0f }, { 10, -120.0f }, { 13, -120.0f } };
    for (const Soft& s : softest)
        EXPECT_NEAR(kLineDb[36][s.j][0], s.db, 1e-4f) << "line " << s.j;
}

TEST(LineTables, WholeTableShape)
{
    int absent = 0;
    float rMax = 0.0f, dbMin = 0.0f, dbMax = -1000.0f;
    for (int k = 0; k < kNumKeys; ++k)
        for (int j = 0; j < kNumLines; ++j)
        {
            const float* db = kLineDb[k][j];
            // A ratio of exactly zero marks an absent line; its levels are then checked and the
            // range checks skipped.
            if (kLineR[k][j] == 0.0f)
            {
                ++absent;
                for (int v = 0; v < kLineVelPoints; ++v)
                    EXPECT_EQ(db[v], -120.0f) << "absent line " << j << " of key " << k;
                continue;
            }
            EXPECT_GT(kLineR[k][j], 0.0f);
            rMax = std::max(rMax, kLineR[k][j]);
            EXPECT_GE(kLineT60[k][j], 0.02f) << "key " << k << " line " << j;
            EXPECT_LE(kLineT60[k][j], 4.0f) << "key " << k << " line " << j;
            for (int v = 0; v < kLineVelPoints; ++v)
            {
                dbMin = std::min(dbMin, db[v]);
                dbMax = std::max(dbMax, db[v]);
                // Levels must not fall as the velocity point rises.
                if (v > 0)
                {
                    EXPECT_GE(db[v], db[v - 1]) << "key " << k << " line " << j << " velocity " << v;
                }
            }
        }
    // The count of absent key and line pairs over the whole table.
    EXPECT_EQ(absent, 840);
    EXPECT_EQ(rMax, 31.5f);
    EXPECT_GE(dbMin, -120.5f);
    EXPECT_LE(dbMax, 35.16f);
}
