#include "processor/TemplateEffectAudioProcessor.h"

#include "processor/ParameterText.h"

namespace
{
    // The dry copy always has room for at least this many samples, whatever the host announces.
    constexpr int minimumReservedSamples = 4096;
    constexpr int minimumReservedChannels = 2;
    constexpr double fadeTimeMs = 20.0;
    constexpr double fallbackBpm = 120.0;
}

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

    reserveDryBuffer (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()), 0);

    if (auto* tree = parameterManager.getValueTreeState())
        tree->state.addListener (this);
}

TemplateEffectAudioProcessor::~TemplateEffectAudioProcessor()
{
    if (auto* tree = parameterManager.getValueTreeState())
        tree->state.removeListener (this);
}

void TemplateEffectAudioProcessor::buildParameterTable()
{
    juce::Array<ParameterSpec> published;

    pluginPower.paramID = "pluginPower";
    pluginPower.name = "Plugin Active";
    pluginPower.range = { 0.0f, 1.0f, 1.0f };
    pluginPower.defaultValue = 1.0f;
    pluginPower.valueToText = ParameterText::onOffToText;
    pluginPower.textToValue = ParameterText::onOffFromText;
    pluginPower.onChange = [this] (float v) { effect.pluginPower = v >= 0.5f; };
    published.add (pluginPower);

    // The space runs one full-band reverb.
    effect.space.splitBands = false;

    spaceEchoMix.paramID = "spaceEchoMix";
    spaceEchoMix.name = "Dry/Wet Mix";
    spaceEchoMix.label = "%";
    spaceEchoMix.range = { 0.0f, 100.0f, 1.0f };
    spaceEchoMix.defaultValue = 40.0f;
    spaceEchoMix.onChange = [this] (float v) { effect.mix = (double) v / 100.0; };
    published.add (spaceEchoMix);

    parameterManager.createParameters (published, *this, stateType);
}

void TemplateEffectAudioProcessor::reserveDryBuffer (int numChannels, int numSamples)
{
    reservedChannels = juce::jmax (minimumReservedChannels, numChannels);
    reservedSamples = juce::jmax (minimumReservedSamples, numSamples);
    dryBuffer.setSize (reservedChannels, reservedSamples, false, true, false);
}

void TemplateEffectAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    reserveDryBuffer (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()),
                      maximumExpectedSamplesPerBlock);

    effect.prepare (sampleRate);

    for (auto* record : { &phaseA, &phaseB })
    {
        record->sampleRate = sampleRate;
        record->syncToHost();
    }

    fadeSmoother.setSampleRate (sampleRate);

    parameterManager.processPendingChanges();
}

void TemplateEffectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;

    if (auto* playHead = getPlayHead())
        position = playHead->getPosition();

    const int numSamples = buffer.getNumSamples();

    if (numSamples <= reservedSamples && buffer.getNumChannels() <= reservedChannels)
    {
        processFrame (buffer, position, 0);
        return;
    }

    if (buffer.getNumChannels() > reservedChannels)
        reserveDryBuffer (buffer.getNumChannels(), reservedSamples);   // cannot happen with the offered layouts

    // A block larger than the host announced runs in pieces that fit the dry copy, with the
    // transport advanced to each piece's start, so nothing is allocated here.
    for (int start = 0; start < numSamples; start += reservedSamples)
    {
        const int length = juce::jmin (reservedSamples, numSamples - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processFrame (piece, position, start);
    }
}

void TemplateEffectAudioProcessor::processFrame (juce::AudioBuffer<float>& buffer,
                                                 const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                                 int sampleOffset)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    dryBuffer.setSize (numChannels, numSamples, false, false, true);

    for (int c = 0; c < numChannels; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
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

    parameterManager.processPendingChanges();

    if (position.hasValue())
    {
        const double hostBpm = position->getBpm().orFallback (fallbackBpm);
        const auto signature = position->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
        double ppq = position->getPpqPosition().orFallback (0.0);

        if (sampleOffset > 0 && hostBpm > 0.0 && phaseA.sampleRate > 0.0)
            ppq += (double) sampleOffset / phaseA.sampleRate * hostBpm / 60.0;

        for (auto* record : { &phaseA, &phaseB })
        {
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

    effect.process (buffer);

    for (int c = 0; c < numChannels; ++c)
        buffer.addFrom (c, 0, dryBuffer, c, 0, numSamples, 1.0f);
}

juce::AudioProcessorEditor* TemplateEffectAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TemplateEffectAudioProcessor();
}
