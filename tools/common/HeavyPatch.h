#pragma once

#include "processor/TemplateEffectAudioProcessor.h"

/** The benchmark's heavy patch: OUTER SPACE at full length with the TRIPPY post effect, HAZY
    texture, MOTION, reverse, all 16 steps HARD, Lift-Off and sidechain ducking, applied through
    the parameter handlers as the patch generator applies a patch. */
inline void applyHeavyPatch (TemplateEffectAudioProcessor& p)
{
    p.spaceProgram.onChange (3.0f);
    p.spaceLength.onChange (100.0f);
    p.spacePostEffectIntensity.onChange (3.0f);   // selects TRIPPY
    p.spacePostEffectSelected.onChange (3.0f);    // its intensity
    p.spacePreDelay.onChange (40.0f);
    p.spaceTighten.onChange (50.0f);
    p.echoFlavor.onChange (3.0f);
    p.echoWidthMode.onChange (2.0f);
    p.echoReverse.onChange (1.0f);
    for (auto& step : p.echoTab)
        step.onChange (1.0f);
    p.echoFeedback.onChange (60.0f);
    p.glueCompressor.onChange (1.0f);
    p.mainSync.onChange (0.0f);
    p.mainDucker.onChange (60.0f);
}
