#include "editor/VorraAudioPeakMeterSingle.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct FixedLevel : public VorraAudioPeakMeterSingle::DataSource
{
    float level = 0.0f;
    int askedChannel = -1;
    float getLevel (int channel) override
    {
        askedChannel = channel;
        return level;
    }
};

constexpr float pixelsPerUnit = 2.0f;

struct Segments
{
    int lit = 0;
    int dim = 0;
    int firstLitRow = -1;
};

/** Counts the bright (yellow) and dim (faint white) segments down the middle column of a
    snapshot of the meter. Each segment is a short run of rows. */
Segments countSegments (VorraAudioPeakMeterSingle& meter)
{
    const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, pixelsPerUnit);
    const int column = image.getWidth() / 2;

    Segments s;
    enum { none, dim, lit } previous = none;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto p = image.getPixelAt (column, y);
        // Told apart by hue, so a segment's faint anti-aliased edge rows count with it.
        const bool isVisible = p.getAlpha() > 20;
        const bool isLit = isVisible && p.getBlue() < p.getGreen() / 2;
        const bool isDim = isVisible && ! isLit;
        const auto now = isLit ? lit : (isDim ? dim : none);

        if (now == lit && previous != lit)
        {
            ++s.lit;
            if (s.firstLitRow < 0)
                s.firstLitRow = y;
        }
        if (now == dim && previous == none)
            ++s.dim;
        previous = now;
    }
    return s;
}

struct LevelCase
{
    float level;
    int lit;
    int dim;
};

void PrintTo (const LevelCase& c, std::ostream* os) { *os << "level " << c.level; }

class PeakMeterLevels : public ::testing::TestWithParam<LevelCase> {};
}

// 29 segments show, 193 / 28 units apart. At level 0.5 the lit part starts at y = 97: the
// segments from 103.4 down are bright (14), those from 89.6 up stay dim (14), and the one at
// 96.5 is dim above 97 and bright below, so it counts once in each.
TEST_P (PeakMeterLevels, LightsTheSegmentsBelowTheLevel)
{
    const auto c = GetParam();
    FixedLevel source;
    source.level = c.level;
    VorraAudioPeakMeterSingle meter (&source, 1);
    meter.setBounds (0, 0, 6, 194);

    const auto segments = countSegments (meter);
    EXPECT_EQ (source.askedChannel, 1);
    EXPECT_EQ (segments.lit, c.lit);
    EXPECT_EQ (segments.dim, c.dim);

    if (c.level == 0.5f)
    {
        EXPECT_GE (segments.firstLitRow, (int) (97.0f * pixelsPerUnit));
        EXPECT_LT (segments.firstLitRow, (int) (103.4f * pixelsPerUnit));
    }
}

INSTANTIATE_TEST_SUITE_P (Levels, PeakMeterLevels,
                          ::testing::Values (LevelCase { 0.0f, 0, 29 },
                                             LevelCase { 0.5f, 15, 15 },
                                             LevelCase { 1.0f, 29, 0 }),
                          [] (const auto& info) { return "Level" + std::to_string ((int) (info.param.level * 100.0f)) + "Percent"; });

TEST (PeakMeter, ADisabledMeterKeepsDrawingItsLastLevel)
{
    FixedLevel source;
    source.level = 1.0f;
    VorraAudioPeakMeterSingle meter (&source, 0);
    meter.setBounds (0, 0, 6, 194);
    ASSERT_EQ (countSegments (meter).lit, 29);

    meter.setEnabled (false);
    source.level = 0.0f;
    EXPECT_EQ (countSegments (meter).lit, 29);
}

TEST (PeakMeter, ALevelOutsideZeroToOneDrawsSafely)
{
    const struct { float level; int lit; } cases[] = {
        { 2.0f, 29 }, { -1.0f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 },
        { std::numeric_limits<float>::infinity(), 0 },
    };
    for (auto c : cases)
    {
        FixedLevel source;
        source.level = c.level;
        VorraAudioPeakMeterSingle meter (&source, 0);
        meter.setBounds (0, 0, 6, 194);
        EXPECT_EQ (countSegments (meter).lit, c.lit) << "level " << c.level;
    }
}
