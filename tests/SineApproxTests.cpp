#include "dsp/common/SineApprox.h"

#include <gtest/gtest.h>

#include <cmath>

// The polynomial sine stands in for the library's in the modulation of the rack's reverb and
// delay: over the arguments those use (phases of a few turns, with offsets either side), it must
// agree with the true sine to float precision, with no seam at the folds or the turn boundaries.
TEST (SineApprox, MatchesTheTrueSineAcrossTurnsAndFolds)
{
    double worstTurns = 0.0, worstRadians = 0.0;

    for (int i = -300000; i <= 300000; ++i)
    {
        const auto t = (float) i * 1.0e-5f; // -3 ... 3 turns, through every fold
        worstTurns = std::max (worstTurns, std::abs ((double) kestrum::dsp::sinTurns (t) - std::sin (2.0 * M_PI * (double) t)));

        const auto x = (float) i * 2.5e-5f; // -7.5 ... 7.5 radians
        worstRadians = std::max (worstRadians, std::abs ((double) kestrum::dsp::sinRadians (x) - std::sin ((double) x)));
    }

    EXPECT_LT (worstTurns, 3.0e-7);
    EXPECT_LT (worstRadians, 1.0e-6); // a float argument near 7 rad is itself only good to 5e-7

    // Exact where a modulated read head turns round.
    EXPECT_EQ (kestrum::dsp::sinTurns (0.0f), 0.0f);
    EXPECT_NEAR (kestrum::dsp::sinTurns (0.25f), 1.0f, 1.0e-7f);
    EXPECT_NEAR (kestrum::dsp::sinTurns (-0.25f), -1.0f, 1.0e-7f);
}
