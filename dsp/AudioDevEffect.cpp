#include "dsp/AudioDevEffect.h"

AudioDevEffect::AudioDevEffect (PhaseSource* a, PhaseSource* b) noexcept
    : Effect (a, b)
{
}

void AudioDevEffect::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void AudioDevEffect::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (numChannels == 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (numChannels > 1 ? 1 : 0);

    for (int i = 0; i < numSamples; ++i)
    {
        double l = left[i];
        double r = right[i];
        const double phaseA = phaseSourceA->advance (i);
        const double phaseB = phaseSourceB->advance (i);
        processSample (l, r, phaseA, phaseB);
        left[i] = (float) l;
        if (numChannels > 1)
            right[i] = (float) r;
    }
}

void AudioDevEffect::processSample (double&, double&, double, double) noexcept
{
    fullyBypassed = false;
}

void AudioDevEffect::reset() noexcept
{
}

void AudioDevEffect::configureSpace() noexcept
{
    space.selectedOnly = true;
}

float AudioDevEffect::getLevel (int)
{
    return 0.0f;
}
