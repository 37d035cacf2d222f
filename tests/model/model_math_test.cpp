// Arithmetic every flight dynamics source shares: headings wrapped into a
// compass circle, and the inclinometer ball from the sideways push.
#include "host/model/model_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using gaugehost::model::ball_for_sideways_g;
using gaugehost::model::wrap360;

TEST(Wrap360, EveryAngleLandsInACompassCircleThatStopsShortOf360)
{
    const struct {
        double angle, wrapped;
    } cases[] = {
        {0, 0},      {359.5, 359.5},
        {360, 0},    {725, 5},
        {-90, 270},  {-720, 0},
        {-1e-14, 0},  // the sum rounds up to 360: it is 0
        {-0.0, 0},   {1e300, std::fmod(1e300, 360.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const double w = wrap360(c.angle);
        EXPECT_EQ(w, c.wrapped);
        EXPECT_GE(w, 0.0);
        EXPECT_LT(w, 360.0);
        EXPECT_FALSE(std::signbit(w));
    }
    EXPECT_TRUE(std::isnan(wrap360(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(wrap360(std::numeric_limits<double>::infinity())));
}

TEST(BallForSidewaysG, SwingsAgainstThePushAndStopsAtTheTubesEnds)
{
    const struct {
        double g, ball;
    } cases[] = {
        {0, 0}, {0.1, -63.5}, {-0.1, 63.5}, {0.2, -127}, {-0.2, 127}, {3, -127}, {-3, 127},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ball_for_sideways_g(c.g), c.ball) << c.g;
}

}  // namespace
