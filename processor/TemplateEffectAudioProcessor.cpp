/*
 * Connects the audio engine to the host. It holds a table of parameter entries whose handlers
 * write into the engine, and only pluginPower and spaceEchoMix become host parameters. The other
 * entries get their defaults at construction and later get their values from the dice.
 * processBlock cuts the host's blocks to fit a preallocated dry copy and, while a regeneration
 * waits, to the regeneration grid. processFrame cleans the input, fades the input to the engine
 * while keeping a scaled dry copy, syncs the tempo, runs the engine and serves dice requests at
 * grid points. Saved state goes through StateBlob checks under stateLock, and a seed written into
 * the state tree queues a request for the audio thread.
 */
#include "processor/TemplateEffectAudioProcessor.h"

#include "dsp/Maths.h"
#include "editor/TemplateEffectAudioProcessorEditor.h"
#include "processor/ParameterText.h"
#include "processor/StateBlob.h"

#include <cmath>
#include <limits>

namespace
{
    // The dry copy always has room for at least this many samples, whatever the host announces.
    constexpr int minimumReservedSamples = 4096;
    constexpr int minimumReservedChannels = 2;
    // Ramp time of fadeSmoother, used to silence the engine's input before a patch change.
    constexpr double fadeTimeMs = 20.0;
    // Used when the host supplies no tempo or a tempo that is not positive.
    constexpr double fallbackBpm = 120.0;
    // +60 dBFS: input beyond this is corrupt data, not audio.
    constexpr float largestInputSample = 1000.0f;
    // Set on the root XML when saving and removed before the tree is built when loading, so the
    // tree never holds it.
    constexpr const char* presetNameAttribute = "PRESET_NAME";
    // The reported tail lasts until the wet signal has fallen this far: from the loudest the
    // space and echo get with a full-scale input to well below -90 dBFS.
    constexpr double tailFallDb = 120.0;
    // Beyond this a tail is reported as endless: hosts treat both the same way in practice.
    constexpr double longestFiniteTailSeconds = 3600.0;
}

// The table is built first so that every handler has pushed its default into the engine before the
// tail is measured. The dry copy is reserved here at the minimum size because no block size is
// known yet. The listener lets a change of seed in the state tree queue a regeneration.
TemplateEffectAudioProcessor::TemplateEffectAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      effect (&phaseA, &phaseB)
{
    buildParameterTable();

    for (auto* record : { &phaseA, &phaseB })
    {
        record->divisionIndex = 3;   // a quarter bar
        record->updateDivision();
        record->divisionType = 0;    // straight
        record->updateDivision();
    }

    fadeSmoother.timeMs = fadeTimeMs;
    fadeSmoother.update();

    effect.configureSpace();
    updateTailLength();

    reserveDryBuffer (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()), 0);

    if (auto* tree = parameterManager.getValueTreeState())
        tree->state.addListener (this);
}

TemplateEffectAudioProcessor::~TemplateEffectAudioProcessor()
{
    if (auto* tree = parameterManager.getValueTreeState())
        tree->state.removeListener (this);
}

namespace
{
    using TextOf = juce::String (*) (float, int);
    using ValueOf = float (*) (const juce::String&);

    /** Fills the fields every entry has; the rest stay at their defaults. */
    void define (ParameterSpec& entry, const char* id, const char* name, const char* label,
                 juce::NormalisableRange<float> range, float defaultValue,
                 TextOf toText = nullptr, ValueOf fromText = nullptr)
    {
        entry.paramID = id;
        entry.name = name;
        entry.label = label;
        entry.range = range;
        entry.defaultValue = defaultValue;
        // An entry defined without text functions keeps the ones it already has.
        if (toText != nullptr)
            entry.valueToText = toText;
        if (fromText != nullptr)
            entry.textToValue = fromText;
    }

    /** Pushes an internal entry's default into the engine through its own handler. */
    void applyDefault (const ParameterSpec& entry)
    {
        // Entries without a handler, such as spaceEchoWetLock and backgroundTheme, are left alone.
        if (entry.onChange)
            entry.onChange (entry.defaultValue);
    }

    juce::NormalisableRange<float> steps (float start, float end, float interval = 1.0f)
    {
        return { start, end, interval };
    }

    // Steps 3, 6 and 9 (indices 2, 5 and 8) start at 1; all others start at 0.
    constexpr float echoStepDefaults[16] = { 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 };
}

// Clamps into start..end and returns the value's position on a log scale. With 20..20000, a value
// of 200 gives log2(10) / log2(1000) = 1/3. start must be above zero.
float TemplateEffectAudioProcessor::logRangeTo0To1 (float start, float end, float value)
{
    const float v = value <= start ? start : (value >= end ? end : value);
    return maths::log2 (v / start) / maths::log2 (end / start);
}

// The inverse of logRangeTo0To1: 20..20000 at 1/3 gives 20 * 2^(log2(1000) / 3) = 200. The
// proportion is not clamped here.
float TemplateEffectAudioProcessor::logRangeFrom0To1 (float start, float end, float proportion)
{
    const float exponent = maths::log2 (end / start) * proportion;
    return (float) ((double) start * maths::pow (2.0, (double) exponent));
}

void TemplateEffectAudioProcessor::buildParameterTable()
{
    using namespace ParameterText;

    const juce::NormalisableRange<float> logFrequency (20.0f, 20000.0f, logRangeFrom0To1, logRangeTo0To1);
    // Only entries added to this array become host parameters.
    juce::Array<ParameterSpec> published;
    auto& space = effect.space;
    auto& echo = effect.echo;

    define (pluginPower, "pluginPower", "Plugin Active", "", steps (0, 1), 1, onOffToText, onOffFromText);
    // runPendingGamble forces effect.pluginPower off while a request fades out, then calls this
    // handler to restore it.
    pluginPower.onChange = [this] (float v) { effect.pluginPower = isOn (v); };
    published.add (pluginPower);

    // The space runs one full-band reverb.
    space.splitBands = false;

    define (spacePower, "spacePower", "Space Active", "", steps (0, 1), 1, onOffToText, onOffFromText);
    // The space is cleared on every change of its power.
    spacePower.onChange = [this] (float v) { effect.spacePower = isOn (v); effect.space.reset(); };
    applyDefault (spacePower);

    define (spaceProgram, "spaceProgram", "Space Program", "", steps (0, 3), 2, spaceProgramToText, spaceProgramFromText);
    spaceProgram.onChange = [&space] (float v) { space.setProgram (wholeNumber (v)); };
    applyDefault (spaceProgram);

    define (spaceLength, "spaceLength", "Space Length", "%", steps (-100, 100), 59);
    // Only the magnitude sets the decay, so -59 and 59 sound alike.
    spaceLength.onChange = [&space] (float v) { space.length = std::abs ((double) v); space.updateDecay(); };
    applyDefault (spaceLength);

    // These two act crosswise: the entry named for the selection sets the intensity and the
    // intensity entry sets the selection. Stored seeds are drawn through this binding.
    define (spacePostEffectSelected, "spacePostEffectSelected", "Space Modulation FX", "", steps (0, 3), 1,
            postEffectToText, postEffectFromText);
    spacePostEffectSelected.onChange = [&space] (float v)
    {
        space.postEffectIntensity = std::abs ((double) v);
        space.updatePostEffects();
    };
    applyDefault (spacePostEffectSelected);

    define (spacePostEffectIntensity, "spacePostEffectIntensity", "Space Modulation Mix", "%", steps (-100, 100), 47);
    spacePostEffectIntensity.onChange = [&space] (float v)
    {
        space.postEffect = wholeNumber (v);
        space.updatePostEffects();
    };
    applyDefault (spacePostEffectIntensity);

    define (spacePreDelay, "spacePreDelay", "Space Pre-Delay", "%", steps (0, 100), 0);
    spacePreDelay.onChange = [&space] (float v)
    {
        // A squared curve: 50% gives 0.25 * 250 = 62.5 ms and 100% gives 250 ms.
        const double x = (double) v / 100.0;
        space.preDelayMs = x * x * 250.0;
    };
    applyDefault (spacePreDelay);

    define (spaceEchoMix, "spaceEchoMix", "Dry/Wet Mix", "%", steps (0, 100), 40);
    // 40% gives a mix of 0.4.
    spaceEchoMix.onChange = [this] (float v) { effect.mix = (double) v / 100.0; };
    published.add (spaceEchoMix);

    define (spaceEchoEmphasis, "spaceEchoEmphasis", "Echo/Space Mix", "%", steps (0, 100), 50);
    spaceEchoEmphasis.onChange = [this] (float v) { effect.setSpaceEchoEmphasis ((double) v); };
    applyDefault (spaceEchoEmphasis);

    define (spaceEchoWetLock, "spaceEchoWetLock", "Wet Lock", "", steps (0, 1), 0, onOffToText, onOffFromText);
    spaceEchoWetLock.isMetaParameter = true;

    define (spaceDampHi, "spaceDampHi", "Space Mellow Hi", "hz", logFrequency, 20000);
    spaceDampHi.onChange = [this] (float v) { effect.setSpaceDampHi ((double) v); };
    applyDefault (spaceDampHi);

    define (spaceDampLo, "spaceDampLo", "Space Mellow Lo", "hz", logFrequency, 20);
    spaceDampLo.onChange = [this] (float v) { effect.setSpaceDampLo ((double) v); };
    applyDefault (spaceDampLo);

    define (spaceWidth, "spaceWidth", "Space Width", "%", steps (0, 100), 100);
    // Inverted: 100% stores 0 and 0% stores 1.
    spaceWidth.onChange = [&space] (float v) { space.width = (100.0 - (double) v) / 100.0; };
    applyDefault (spaceWidth);

    define (spaceTighten, "spaceTighten", "Space Clean-Up", "%", steps (0, 100), 0);
    // 0..100% maps to 0..-2, so 50% gives -1.
    spaceTighten.onChange = [&space] (float v) { space.cleanUp.amount = (double) v * -2.0 / 100.0; };
    applyDefault (spaceTighten);

    define (spaceShimmer, "spaceShimmer", "Space Stardust", "%", steps (0, 100), 0);
    spaceShimmer.onChange = [this] (float v) { effect.setSpaceShimmer ((double) v); };
    applyDefault (spaceShimmer);

    define (spaceHsShimGain, "spaceHsShimGain", "Space Hs Shim Gain", "db", steps (1, 4, 0.1f), 1);
    spaceHsShimGain.onChange = [this] (float v)
    {
        effect.shimmerShelf.gainDb = (double) v;
        effect.shimmerShelf.update();
    };
    applyDefault (spaceHsShimGain);

    define (echoPower, "echoPower", "Echo Active", "", steps (0, 1), 1, onOffToText, onOffFromText);
    echoPower.onChange = [this] (float v) { effect.setEchoPower (isOn (v)); };
    applyDefault (echoPower);

    // The steps are filled field by field, so their label stays at its default. Each handler
    // captures its own index by value.
    for (int i = 0; i < 16; ++i)
    {
        auto& step = echoTab[i];
        step.paramID = "echoTab" + juce::String (i);
        step.name = "Echo Step " + juce::String (i + 1);
        step.range = steps (0, 2);
        step.defaultValue = echoStepDefaults[i];
        step.valueToText = echoStepToText;
        step.textToValue = echoStepFromText;
        // Each step takes 0, 1 or 2 (range 0..2, interval 1).
        step.onChange = [&echo, i] (float v) { echo.network.tapStates[i] = wholeNumber (v); };
        applyDefault (step);
    }

    define (echoFeedback, "echoFeedback", "Echo Feedback", "%", steps (0, 100), 38);
    // 100% gives a network feedback of 0.5.
    echoFeedback.onChange = [&echo] (float v) { echo.network.feedback = (double) v * 0.5 / 100.0; };
    applyDefault (echoFeedback);

    define (echoMode, "echoMode", "Echo Mode", "", steps (0, 3), 0, echoModeToText, echoModeFromText);
    echoMode.onChange = [this] (float v) { effect.setEchoMode (wholeNumber (v)); };
    applyDefault (echoMode);

    define (echoFlavor, "echoFlavor", "Echo Texture", "", steps (0, 3), 0, echoFlavorToText, echoFlavorFromText);
    echoFlavor.onChange = [this] (float v) { effect.setEchoFlavor (wholeNumber (v)); };
    applyDefault (echoFlavor);

    define (echoReverse, "echoReverse", "Echo Reverse", "", steps (0, 1), 0, onOffToText, onOffFromText);
    echoReverse.onChange = [&echo] (float v) { echo.reverse = isOn (v); };
    applyDefault (echoReverse);

    define (echoWidthMode, "echoWidthMode", "Echo Dimension", "", steps (0, 2), 0, echoWidthModeToText, echoWidthModeFromText);
    echoWidthMode.onChange = [this] (float v) { effect.echoWidthMode = wholeNumber (v); };
    applyDefault (echoWidthMode);

    define (echoFilterLo, "echoFilterLo", "Echo Filter HPF", "hz", logFrequency, 20);
    echoFilterLo.onChange = [this] (float v) { effect.setEchoFilterLo ((double) v); };
    applyDefault (echoFilterLo);

    define (echoFilterHi, "echoFilerHi", "Echo Filter LPF", "hz", logFrequency, 20000);
    echoFilterHi.onChange = [this] (float v) { effect.setEchoFilterHi ((double) v); };
    applyDefault (echoFilterHi);

    define (echoVolumeDecay, "echoVolumeDecay", "Echo Sustain", "%", steps (0, 100), 38);
    echoVolumeDecay.onChange = [this] (float v) { effect.setEchoVolumeDecay ((double) v); };
    applyDefault (echoVolumeDecay);

    define (mainSync, "mainSync", "Ducker Sync", "", steps (0, 1), 0, onOffToText, onOffFromText);
    mainSync.onChange = [this] (float v) { effect.mainSync = isOn (v); };
    applyDefault (mainSync);

    define (mainDucker, "mainDucker", "Main Ducker", "%", steps (0, 100), 0);
    mainDucker.onChange = [this] (float v) { effect.setMainDucker ((double) v); };
    applyDefault (mainDucker);

    define (mainGain, "mainGain", "Output", "%", steps (0, 100, 0.1f), 80);
    mainGain.onChange = [this] (float v) { effect.setMainGain ((double) v); };
    applyDefault (mainGain);

    define (glueCompressor, "glueCompressor", "Lift-Off", "", steps (0, 1), 0, onOffToText, onOffFromText);
    glueCompressor.onChange = [this] (float v) { effect.glueCompressor = isOn (v); };
    applyDefault (glueCompressor);

    define (backgroundTheme, "backgroundTheme", "Background Color", "", steps (0, 1), 0,
            backgroundThemeToText, backgroundThemeFromText);

    // The host parameters are built from the published entries under stateType, the tag
    // setStateInformation checks.
    parameterManager.createParameters (published, *this, stateType);
}

// Allocates at least 2 channels by 4096 samples. processFrame later resizes within this
// reservation without reallocating.
void TemplateEffectAudioProcessor::reserveDryBuffer (int numChannels, int numSamples)
{
    reservedChannels = juce::jmax (minimumReservedChannels, numChannels);
    reservedSamples = juce::jmax (minimumReservedSamples, numSamples);
    dryBuffer.setSize (reservedChannels, reservedSamples, false, true, false);
}

void TemplateEffectAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Reserves for the block size the host announces now; larger blocks are cut into pieces in
    // processBlock.
    reserveDryBuffer (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()),
                      maximumExpectedSamplesPerBlock);

    effect.prepare (sampleRate);

    for (auto* record : { &phaseA, &phaseB })
    {
        record->sampleRate = sampleRate;
        record->syncToHost();
    }

    fadeSmoother.setSampleRate (sampleRate);
    // Restarting the count starts the regeneration grid again from the stream's start.
    streamPosition = 0;

    parameterManager.processPendingChanges();
    updateTailLength();
}

void TemplateEffectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;

    if (auto* playHead = getPlayHead())
        position = playHead->getPosition();

    const int numSamples = buffer.getNumSamples();

    // While a regeneration waits or runs, the block is cut at the grid so that the request is
    // taken and the patch drawn at the same point of the stream whatever the block size.
    const bool regenerating = pendingGamble.state != Done || gambleQueue.getNumReady() > 0;

    // Fast path: the whole block fits the dry copy and no regeneration waits.
    if (! regenerating && numSamples <= reservedSamples && buffer.getNumChannels() <= reservedChannels)
    {
        processFrame (buffer, position, 0);
        return;
    }

    if (buffer.getNumChannels() > reservedChannels)
        reserveDryBuffer (buffer.getNumChannels(), reservedSamples);   // cannot happen with the offered layouts

    // The loop below would not run for an empty block, so it passes through once on its own.
    if (numSamples == 0)
    {
        processFrame (buffer, position, 0);
        return;
    }

    // A block larger than the host announced runs in pieces that fit the dry copy, with the
    // transport advanced to each piece's start, so nothing is allocated here.
    for (int start = 0; start < numSamples;)
    {
        int length = juce::jmin (reservedSamples, numSamples - start);

        // Ends each piece at or before the next grid point. For example, with a grid of 512 and a
        // stream position of 1000, 1000 % 512 = 488, so the piece holds at most 24 samples and
        // ends at 1024.
        if (regenerating)
            length = juce::jmin (length, regenerationGrid - (int) (streamPosition % regenerationGrid));

        // The piece points into the host's own channel memory from start onward, so processing it
        // writes straight into the host block.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        // The offset lets processFrame move the transport position forward to this piece's start.
        processFrame (piece, position, start);
        start += length;
    }
}

void TemplateEffectAudioProcessor::processFrame (juce::AudioBuffer<float>& buffer,
                                                 const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                                 int sampleOffset)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // A sample that is not a number, infinite, or far beyond anything audio can be would
    // stay in the reverb, echo and level followers for good or for a long time: it enters as
    // silence. Everything else passes untouched.
    replaceInvalidSamples (buffer, largestInputSample);

    // Stays within the reservation, so no memory is allocated on the audio thread.
    dryBuffer.setSize (numChannels, numSamples, false, false, true);

    for (int c = 0; c < numChannels; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // Per sample, the engine's input is scaled by g and the dry copy by (1 - g) * 0.25. At g =
        // 0.5 that is half the input and 0.125 of the dry signal; fully faded, only a
        // quarter-level dry signal is heard.
        const double target = fadeRequested ? 0.0 : 1.0;
        const double g = fadeSmoother.smooth (target);
        fadedOut = fadeRequested && g < 0.001;
        const double dryFactor = (1.0 - g) * 0.25;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* wet = buffer.getWritePointer (c);
            auto* dry = dryBuffer.getWritePointer (c);
            wet[i] = (float) ((double) wet[i] * g);
            dry[i] = (float) ((double) dry[i] * dryFactor);
        }
    }

    // Parameter changes are applied before the tempo is set and the engine runs, so this frame is
    // processed with them.
    parameterManager.processPendingChanges();

    if (position.hasValue())
    {
        const double hostBpm = position->getBpm().orFallback (fallbackBpm);
        const auto signature = position->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
        double ppq = position->getPpqPosition().orFallback (0.0);

        // Moves the position to the piece's start. For example, an offset of 24000 samples at 48
        // kHz and 120 bpm is 0.5 s * 2 beats per second = 1 quarter note.
        if (sampleOffset > 0 && hostBpm > 0.0 && phaseA.sampleRate > 0.0)
            ppq += (double) sampleOffset / phaseA.sampleRate * hostBpm / 60.0;

        for (auto* record : { &phaseA, &phaseB })
        {
            // Negative positions, as in a pre-roll, are held at 0.
            record->ppqPosition = juce::jmax (0.0, ppq);
            record->timeSigNumerator = (double) signature.numerator;
            record->timeSigDenominator = (double) signature.denominator;
            record->bpm = hostBpm;
            record->isPlaying = position->getIsPlaying();
            record->syncToHost();
        }

        effect.echo.setBpm (hostBpm > 0.0 ? hostBpm : fallbackBpm);
    }
    else
    {
        effect.echo.setBpm (fallbackBpm);
    }

    // The tail is recomputed only when the tempo actually changes.
    if (effect.echo.bpm != tailBpm)
        updateTailLength();   // the echo's repeats follow the tempo

    effect.process (buffer);

    streamPosition += numSamples;

    // Runs only at grid points, after the engine has processed this frame; a new patch is heard
    // from the next frame on.
    if (streamPosition % regenerationGrid == 0)
        runPendingGamble();

    // The dry copy is added at unity gain; the fade has already scaled it.
    for (int c = 0; c < numChannels; ++c)
        buffer.addFrom (c, 0, dryBuffer, c, 0, numSamples, 1.0f);

    // Absurdly large input can still overflow somewhere in the chain: such samples leave as
    // silence, and the engine's memories are cleared so that the overflow does not linger.
    if (replaceInvalidSamples (buffer, std::numeric_limits<float>::max()))
        effect.reset();
}

// Returns whether any sample was replaced. With the 1000 limit, anything above +60 dBFS counts as
// invalid.
bool TemplateEffectAudioProcessor::replaceInvalidSamples (juce::AudioBuffer<float>& buffer, float limit) noexcept
{
    bool replaced = false;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (! (std::abs (samples[i]) <= limit))   // also true for NaN
            {
                samples[i] = 0.0f;
                replaced = true;
            }
        }
    }

    return replaced;
}

void TemplateEffectAudioProcessor::updateTailLength() noexcept
{
    // Records the tempo this tail belongs to, which processFrame compares against to detect a
    // change.
    tailBpm = effect.echo.bpm;
    double tail = effect.tailSeconds (tailFallDb);

    // The negated comparison also sends a NaN tail to infinity.
    if (! (tail <= longestFiniteTailSeconds))
        tail = std::numeric_limits<double>::infinity();

    // Atomic, because the host reads the tail through getTailLengthSeconds on a thread other than
    // the audio thread.
    tailSeconds.store (tail, std::memory_order_relaxed);
}

double TemplateEffectAudioProcessor::getTailLengthSeconds() const
{
    const double tail = tailSeconds.load (std::memory_order_relaxed);
    // Only the 2.4 wrapper gets the adjusted value.
    return wrapperType == wrapperType_VST ? tailForTwoFourClient (tail, getSampleRate()) : tail;
}

// A tail that is not positive or not finite, or an unknown sample rate, passes unchanged. For
// example, 1.5 s at 44100 Hz is 66150 samples, which gives (66150 + 0.5) / 44100 s.
double TemplateEffectAudioProcessor::tailForTwoFourClient (double tail, double sampleRate) noexcept
{
    if (! (tail > 0.0) || ! std::isfinite (tail) || ! (sampleRate > 0.0))
        return tail;

    const double samples = tail * sampleRate;
    if (samples >= (double) std::numeric_limits<juce::int32>::max() - 1.0)
        return std::numeric_limits<double>::infinity();   // the client's count would overflow

    // The count the VST3 client works out, plus half a sample for the 2.4 client to drop.
    return ((double) juce::roundToIntAccurate (samples) + 0.5) / sampleRate;
}

void TemplateEffectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto* tree = parameterManager.getValueTreeState();
    if (tree == nullptr)
        return;

    // The lock keeps setStateInformation and setStateProperty from changing the tree while it is
    // copied.
    const juce::ScopedLock lock (stateLock);

    // copyState brings the host parameters' latest values into the tree first; the tree's own
    // refresh runs on a timer and may not have caught a change made just before a save.
    const auto state = tree->copyState();

    if (auto xml = state.createXml())
    {
        xml->setAttribute (presetNameAttribute, presetName);
        copyXmlToBinary (*xml, destData);
    }
}

// Gives up without any change on a missing or empty blob, a blob StateBlob refuses, a wrong tag,
// or a tree too large to save again; the preset name changes only when the state is taken.
void TemplateEffectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto* tree = parameterManager.getValueTreeState();
    if (tree == nullptr || data == nullptr || sizeInBytes <= 0)
        return;

    // Reading needs only the host's bytes, so it runs before the lock is taken.
    auto xml = StateBlob::readXml (data, sizeInBytes);
    const juce::ScopedLock lock (stateLock);

    // The tag is compared without regard to case, as older saves may differ in it.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return;

    const auto newPresetName = xml->getStringAttribute (presetNameAttribute);
    xml->removeAttribute (presetNameAttribute);
    auto newState = juce::ValueTree::fromXml (*xml);

    // The root holds the seed and the editor's settings, its children the host parameters.
    StateBlob::dropRepeatedProperties (newState);
    // Repeated properties are dropped at every child as well, and only children (the PARAM
    // entries) have their NaN values removed.
    for (auto child : newState)
    {
        StateBlob::dropRepeatedProperties (child);
        StateBlob::dropValueThatIsNotANumber (child);
    }

    if (StateBlob::countSavedElements (newState, *this) > StateBlob::maximumElements)
        return;   // its save would be refused

    presetName = newPresetName;
    // Assigning the tree's state reaches valueTreeRedirected, so a loaded seed queues a
    // regeneration.
    tree->replaceState (newState);
}

// Queues a request for each new seed; runPendingGamble takes the newest of them on the audio
// thread.
void TemplateEffectAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property != gambleIdProperty)
        return;

    // An absent property reads as -1, which means no seed.
    const auto seed = (float) (double) tree.getProperty (gambleIdProperty, -1.0);

    if (seed == -1.0f)
        return;   // no seed

    gambleQueue.push ({ seed, Requested });
}

void TemplateEffectAudioProcessor::valueTreeRedirected (juce::ValueTree& tree)
{
    valueTreePropertyChanged (tree, gambleIdProperty);
}

// The same lock as save and load, so the editor's writes cannot interleave with either.
void TemplateEffectAudioProcessor::setStateProperty (const juce::Identifier& property, const juce::var& value)
{
    const juce::ScopedLock lock (stateLock);

    if (auto* tree = parameterManager.getValueTreeState())
        tree->state.setProperty (property, value, nullptr);
}

juce::var TemplateEffectAudioProcessor::getStateProperty (const juce::Identifier& property, const juce::var& fallback) const
{
    const juce::ScopedLock lock (stateLock);

    if (auto* tree = parameterManager.getValueTreeState())
        return tree->state.getProperty (property, fallback);

    return fallback;
}

void TemplateEffectAudioProcessor::reportProjectChanged()
{
    // Marks a change of state that no parameter carries, such as a new seed or editor setting.
    auto details = juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true);

    // JUCE's 2.4 client has no call for a change of state alone: it sends audioMasterUpdateDisplay
    // only for changed parameter information, which 2.4 hosts that track changes take as one.
    if (wrapperType == wrapperType_VST)
        details = details.withParameterInfoChanged (true);

    updateHostDisplay (details);
}

juce::AudioProcessorEditor* TemplateEffectAudioProcessor::createEditor()
{
    // The caller owns the returned editor.
    return new TemplateEffectAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TemplateEffectAudioProcessor();
}
