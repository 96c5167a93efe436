/*
 * voicingMut maps model 0 to mk1, model 1 to mk2, and each other tested index, negative or past 2,
 * to the third record.
 */
#include <gtest/gtest.h>

#include "engine/ombrel.h"

using namespace ombrel;

TEST(VoicingSelection, ModelIndexPicksTheRecord)
{
    EXPECT_EQ(&voicingMut(0), &mk1);
    EXPECT_EQ(&voicingMut(1), &mk2);
    const Voicing* korvo = &voicingMut(2);
    EXPECT_NE(korvo, &mk1);
    EXPECT_NE(korvo, &mk2);
    for (int model : { -1, 3, 7, 1000 })
        EXPECT_EQ(&voicingMut(model), korvo) << "model " << model;
}
