// Runs a WAV file through the plug-in's processor in host-sized blocks and writes the result.

#include "processor/TemplateEffectAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <iostream>

namespace
{
void printUsage()
{
    std::cout << "usage: tarvolin-render INPUT.wav OUTPUT.wav [--block N] [--rate HZ] [--mix PERCENT]\n"
                 "                        [--seed S] [--state FILE] [--save-state FILE]\n"
                 "       tarvolin-render --make-test-signal OUTPUT.wav\n"
                 "  --block N            samples per host block (default 512)\n"
                 "  --rate HZ            run at this sample rate instead of the file's own\n"
                 "  --mix PERCENT        dry/wet mix, 0 to 100 (default: the plug-in's default or the state's)\n"
                 "  --seed S             roll the dice with seed S, as the editor's dice would\n"
                 "  --state FILE         start from a saved state (a blob written by --save-state or a host)\n"
                 "  --save-state FILE    write the state the render ends with\n";
}

// Deletes any existing file first, because a JUCE file output stream writes after whatever the
// file already holds. The audio is written as 24-bit WAV. Returns false if either the stream or
// the writer cannot be created.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (stream != nullptr)
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));

    // When no writer was made, the stream is still owned by this function's unique_ptr and is
    // freed on return. It is only handed over after the writer exists.
    if (writer == nullptr)
        return false;

    stream.release();   // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** Two bars of clicks on the beat at 120 BPM, a short chord, then four seconds of silence
    for the tail: enough to hear both the echo steps and the space. */
juce::AudioBuffer<float> makeTestSignal (double sampleRate)
{
    // Half a second per beat is 120 BPM. At 48000 Hz a beat is 24000 samples, and the buffer holds
    // 8 × 24000 + 72000 + 192000 = 456000 samples, which is 9.5 s.
    const int beat = (int) (sampleRate * 0.5);
    const int total = beat * 8 + (int) (sampleRate * 1.5) + (int) (sampleRate * 4.0);
    juce::AudioBuffer<float> audio (2, total);
    audio.clear();

    for (int b = 0; b < 8; ++b)
        for (int i = 0; i < 64; ++i)
        {
            // The first beat of each four-beat bar is louder (0.8 against 0.5). Each click fades
            // linearly over 64 samples and flips sign every sample. For example, on beat 0 at i =
            // 32 the sample is 0.8 × 0.5 = +0.4.
            const float click = (b % 4 == 0 ? 0.8f : 0.5f) * (1.0f - (float) i / 64.0f) * (i % 2 == 0 ? 1.0f : -1.0f);
            audio.setSample (0, b * beat + i, click);
            audio.setSample (1, b * beat + i, click);
        }

    const int toneStart = beat * 8;
    const int toneLength = (int) (sampleRate * 1.5);
    const double frequencies[] = { 220.0, 277.18, 329.63 };

    for (int i = 0; i < toneLength; ++i)
    {
        const double t = i / sampleRate;
        // A 10 ms linear attack multiplied by an exponential decay. At t = 1 s the decay factor is
        // exp(-2.5), about 0.08.
        const double envelope = std::min (1.0, t / 0.01) * std::exp (-2.5 * t);
        double v = 0.0;
        for (double f : frequencies)
            v += std::sin (juce::MathConstants<double>::twoPi * f * t);
        // Three unit sines scaled by 0.2 keep the chord's peak at or below 0.6.
        audio.setSample (0, toneStart + i, (float) (0.2 * envelope * v));
        audio.setSample (1, toneStart + i, (float) (0.2 * envelope * v));
    }

    return audio;
}

bool readFile (const juce::File& file, juce::MemoryBlock& data)
{
    // Returns false for a missing file as well as for one that cannot be read.
    return file.existsAsFile() && file.loadFileAsData (data);
}

bool parseNumber (const juce::String& text, double& out)
{
    const auto trimmed = text.trim();
    // The character filter turns text like "abc" into an error instead of the silent 0 that
    // getDoubleValue would give. The isfinite check also rejects overflowing input such as
    // "1e999".
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    out = trimmed.getDoubleValue();
    return std::isfinite (out);
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::StringArray files;
    int blockSize = 512;
    // Zero means the file's own sample rate is used.
    double rateOverride = 0.0;
    // A negative value means the mix parameter is left as the plug-in or the loaded state set it.
    double mix = -1.0;
    bool haveSeed = false;
    double seed = 0.0;
    juce::File stateIn, stateOut;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--help" || arg == "-h")
        {
            printUsage();
            return 0;
        }

        // This option ends the program at once, ignoring every other argument. The test signal is
        // always written at 48 kHz.
        if (arg == "--make-test-signal")
        {
            if (i + 1 >= args.size())
            {
                printUsage();
                return 2;
            }

            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]);
            constexpr double rate = 48000.0;
            if (! writeWav (file, makeTestSignal (rate), rate))
            {
                std::cerr << "error: cannot write " << file.getFullPathName() << '\n';
                return 1;
            }
            std::cout << "test signal: " << file.getFullPathName() << '\n';
            return 0;
        }

        if (arg == "--state" || arg == "--save-state")
        {
            if (i + 1 >= args.size())
            {
                std::cerr << "error: " << arg << " needs a file\n";
                return 2;
            }
            (arg == "--state" ? stateIn : stateOut) = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
            continue;
        }

        // Every other "--" option needs a numeric value, which is parsed before the option name is
        // checked. An unknown option with a number therefore reports "bad option or value", and so
        // does a value out of range, such as --block 0 or --mix 150. A fractional block size like
        // 1.5 is truncated to 1.
        if (arg.startsWith ("--"))
        {
            double value = 0.0;
            if (i + 1 >= args.size() || ! parseNumber (args[i + 1], value))
            {
                std::cerr << "error: " << arg << " needs a number\n";
                return 2;
            }
            ++i;

            if (arg == "--block" && value >= 1.0 && value <= 1 << 20)
                blockSize = (int) value;
            else if (arg == "--rate" && value >= 1000.0 && value <= 1.0e6)
                rateOverride = value;
            else if (arg == "--mix" && value >= 0.0 && value <= 100.0)
                mix = value;
            else if (arg == "--seed")
            {
                haveSeed = true;
                seed = value;
            }
            else
            {
                std::cerr << "error: bad option or value: " << arg << ' ' << args[i] << '\n';
                return 2;
            }
            continue;
        }

        // Anything that is not an option counts as a file name, and exactly two are required:
        // input, then output.
        files.add (arg);
    }

    if (files.size() != 2)
    {
        printUsage();
        return 2;
    }

    const juce::File inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (files[0]);
    const juce::File outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (files[1]);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (inputFile.createInputStream().release(), true));

    if (reader == nullptr)
    {
        std::cerr << "error: cannot read " << inputFile.getFullPathName() << " as WAV\n";
        return 1;
    }

    // Only one or two channels are processed. From a six-channel file only the first two are read.
    const int numChannels = (int) juce::jlimit (1u, 2u, reader->numChannels);
    const auto numSamples = (int) juce::jmin<juce::int64> (reader->lengthInSamples, std::numeric_limits<int>::max());
    // --rate does not resample. The same samples are processed and written under the new rate, so
    // the output plays faster or slower.
    const double sampleRate = rateOverride > 0.0 ? rateOverride : reader->sampleRate;

    juce::AudioBuffer<float> audio (numChannels, numSamples);
    // The right channel is read into the second buffer channel only for stereo. Mono files fill
    // just channel 0.
    reader->read (&audio, 0, numSamples, 0, true, numChannels > 1);

    TemplateEffectAudioProcessor processor;
    // The channel layout and rate are set before any state is loaded. prepareToPlay comes later,
    // once all state has been applied.
    processor.setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);

    if (stateIn != juce::File())
    {
        juce::MemoryBlock blob;
        if (! readFile (stateIn, blob))
        {
            std::cerr << "error: cannot read " << stateIn.getFullPathName() << '\n';
            return 1;
        }

        // A blob that is not ours is ignored by the plug-in, as a host would see it.
        processor.setStateInformation (blob.getData(), (int) juce::jmin<size_t> (blob.getSize(), (size_t) std::numeric_limits<int>::max()));
        std::cout << "state:  " << stateIn.getFullPathName() << '\n';
    }

    if (haveSeed)
        processor.setStateProperty (gambleIdProperty, (double) (float) seed);   // as the dice writes it

    // Reads back the seed from either --seed or the loaded state, with -1 meaning none. Because
    // the seed is written after the state is loaded, --seed wins over the state's seed.
    const auto storedSeed = (float) (double) processor.getStateProperty (gambleIdProperty, -1.0);

    if (storedSeed != -1.0f)
    {
        std::cout << "seed:   " << juce::String (storedSeed, 1) << "\npatch:\n";
        for (const auto& line : processor.describePatch (storedSeed))
            std::cout << "  " << line << '\n';
    }
    else
    {
        std::cout << "patch:  the defaults (no seed)\n";
    }

    // Set after the state is loaded, so --mix overrides the mix stored in the state. The value is
    // passed as a percentage from 0 to 100.
    if (mix >= 0.0)
        processor.parameterManager.setParameterValue ("spaceEchoMix", (float) mix);

    processor.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    const auto started = std::chrono::steady_clock::now();

    // The last block may be short. For example, 1000 samples in blocks of 512 gives blocks of 512
    // and 488.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int length = juce::jmin (blockSize, numSamples - start);
        // This buffer points into audio at offset start without copying, so processing overwrites
        // the input samples in place, and audio is what gets written out.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), numChannels, start, length);
        processor.processBlock (block, midi);
    }

    // The timing covers only the processBlock loop, not reading or writing files.
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    processor.releaseResources();

    if (! writeWav (outputFile, audio, sampleRate))
    {
        std::cerr << "error: cannot write " << outputFile.getFullPathName() << '\n';
        return 1;
    }

    // The saved state is the one the processor holds after the whole render, including any seed or
    // mix applied here.
    if (stateOut != juce::File())
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        if (! stateOut.replaceWithData (blob.getData(), blob.getSize()))
        {
            std::cerr << "error: cannot write " << stateOut.getFullPathName() << '\n';
            return 1;
        }
        std::cout << "saved state: " << stateOut.getFullPathName() << '\n';
    }

    // For example, 10 s of audio processed in 0.5 s gives a realtime factor of 20. The factor is
    // reported as 0 if no measurable time passed.
    const double audioSeconds = numSamples / sampleRate;
    std::cout << "input:  " << inputFile.getFullPathName() << '\n'
              << "output: " << outputFile.getFullPathName() << '\n'
              << "audio:  " << audioSeconds << " s at " << sampleRate << " Hz, " << numChannels
              << " channel(s), blocks of " << blockSize << '\n'
              << "realtime factor: " << (seconds > 0.0 ? audioSeconds / seconds : 0.0)
              << " (seconds of audio per second of processing)\n";
    return 0;
}
