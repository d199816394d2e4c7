/*
 * Runs a stereo effect with two parallel wet paths, a space (reverb pair plus shimmer shelf) and
 * an echo network with optional textures, both fed from the dry input and then mixed back. The
 * constructor fixes the settings of the ducker, compressor, shelves and fixed gains; prepare hands
 * the sample rate to every stage and must run before process. process cuts the buffer into chunks,
 * taking phase B then phase A for each sample. processChunk runs space and echo over the whole
 * chunk, then does wet sum, optional glue, ducking, mix, metering and power crossfade per sample.
 * The setters map 0 to 100 control values onto stage settings.
 */
#include "dsp/AudioDevEffect.h"
#include "dsp/Maths.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace
{
    // 10^0.075 is about 1.189, applied after ducking and before the dry/wet mix.
    const double mixMakeUpGain = maths::pow (10.0, 0.075);   // +1.5 dB on the wet signal

    // Each field change is followed by update, so the coefficients are recomputed after every step
    // and end up reflecting all four values.
    void setUpShelf (BiquadStereo& shelf, int type, double frequency, double q, double gainDb) noexcept
    {
        shelf.type = type;
        shelf.update();
        shelf.frequency = frequency;
        shelf.update();
        shelf.q = q;
        shelf.update();
        shelf.gainDb = gainDb;
        shelf.update();
    }

    // Sets the time and starting value before update, so the smoother's rate is computed with the
    // new time.
    void startSmoother (SmootherGeneric<double>& s, double timeMs, double start) noexcept
    {
        s.timeMs = timeMs;
        s.current = start;
        s.update();
    }

    /** Texture presets, indexed by flavour: CLEAN, WONKY TAPE, LOFI, HAZY. */
    struct TexturePreset
    {
        // setEchoFlavor takes the square root of quantizerMixSquared (0.04 gives a mix of 0.2) and
        // converts textureGainDb with 10^(dB/20) (-0.8 dB gives about 0.912).
        double lfoDelayMix, chorusMix, quantizeLevels, quantizerMixSquared, quantizerCrush;
        double textureGainDb, tapFilterTop, sampleHoldRate, preMono, tapeAmount, wonkyAmount;
    };

    // Row index is the echo flavour, 0 to 3; runEcho has texture stages only for 1 to 3, but row 0
    // still sets the tap filter top, tape and other values.
    constexpr TexturePreset texturePresets[] = {
        { 0.0,  0.0,  16777216.0, 0.0,  0.0, 0.0,   6549.83, 44100.0, 0.0,  0.0,  0.0 },
        { 0.0,  0.0,  16777216.0, 0.0,  0.0, -0.15, 199.95,  44100.0, 0.51, 35.0, 17.5 },
        { 0.0,  0.0,  65536.0,    0.04, 4.0, -0.8,  80.73,   18000.0, 1.0,  20.0, 0.0 },
        { 0.25, 0.65, 16777216.0, 0.0,  0.0, -1.0,  1227.52, 44100.0, 0.0,  0.0,  12.25 },
    };
}

// Both smoothers start at 0, so after construction the output fades in from dry and the wet share
// ramps up from nothing.
AudioDevEffect::AudioDevEffect (PhaseSource* a, PhaseSource* b)
    : Effect (a, b)
{
    startSmoother (powerSmoother, 20.0, 0.0);
    startSmoother (mixSmoother, 50.0, 0.0);

    ducker.ratio = 10.0;
    ducker.setKnee (0.0);
    ducker.holdSmoother.k = kResidualLog63;
    ducker.holdSmoother.setAttack (0.0);
    ducker.holdSmoother.setHold (10.0);

    compressor.mix = 1.0;
    compressor.setThreshold (-40.0);
    compressor.setKnee (0.25);
    compressor.ratio = 3.5;
    compressor.follower.setAttack (10.0);
    compressor.follower.setRelease (500.0);

    haas.setWidth (100.0);

    wonky.smoothingOn = false;
    textureGain.smoothingOn = false;
    // 10^-0.0375 is -0.75 dB, about 0.917; the side gain 10^0.1 is +2 dB, about 1.259, and scales
    // only the side signal in the glue stage.
    glueOutputGain.gain = maths::pow (10.0, -0.0375);
    glueOutputGain.smoothingOn = false;
    sideGain.value = maths::pow (10.0, 0.1);

    setUpShelf (glueHighShelf, BiquadCoefficients::kHighShelf, 10000.0, 1.0, 1.5);
    setUpShelf (glueLowShelf, BiquadCoefficients::kLowShelf, 100.0, 1.0, 1.5);
    setUpShelf (shimmerShelf, BiquadCoefficients::kHighShelf, 4000.0, 1.0, 0.0);
}

// Every rate-dependent stage takes the new rate here; stages without their own prepare get it
// through their smoothers.
void AudioDevEffect::prepare (double fs)
{
    space.prepare (fs);
    echo.prepare (fs);

    outputGain.smoother.setSampleRate (fs);
    powerSmoother.setSampleRate (fs);
    mixSmoother.setSampleRate (fs);

    ducker.prepare (fs);

    sampleHoldLeft.setSampleRate (fs);
    sampleHoldRight.setSampleRate (fs);

    tape.prepare (fs);

    haas.prepare (fs);

    chorus.prepare (fs);
    lfoDelay.prepare (fs);
    wonky.prepare (fs);

    // Rate and residual are set before startSmoother, so its update uses them, and the pre-mono
    // amount restarts from 0.
    preMonoSmoother.sampleRate = fs;
    preMonoSmoother.residualLog = kResidualLog99;
    startSmoother (preMonoSmoother, 20.0, 0.0);

    textureGain.smoother.setSampleRate (fs);
    motion.first.setSampleRate (fs);
    motion.second.setSampleRate (fs);

    compressor.prepare (fs);
    sideGain.smoother.setSampleRate (fs);

    for (auto* shelf : { &glueHighShelf, &glueLowShelf })
    {
        // reset drops the filter state and update recomputes the coefficients for the new rate.
        shelf->sampleRate = fs;
        shelf->reset();
        shelf->update();
    }

    glueOutputGain.smoother.setSampleRate (fs);
    for (auto& meter : meters)
        meter.follower.setSampleRate (fs);

    shimmerShelf.sampleRate = fs;
    shimmerShelf.reset();
    shimmerShelf.update();
}

void AudioDevEffect::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (n <= 0 || numChannels < 1)
        return;

    // The right channel is used only when there are exactly two channels; otherwise the right lane
    // is fed zero and only channel 0 is written back.
    float* left = buffer.getWritePointer (0);
    float* right = numChannels == 2 ? buffer.getWritePointer (1) : nullptr;

    // A derived class may take over the sample step: it then gets every sample in turn. The
    // effect itself runs the chain over chunks, each sample's phases taken first (B, then A).
    if (typeid (*this) != typeid (AudioDevEffect))
    {
        for (int i = 0; i < n; ++i)
        {
            double l = (double) left[i];
            double r = right != nullptr ? (double) right[i] : 0.0;

            // Phase B advances before phase A at each index, the same order as the chunked path,
            // so the phase sources see identical calls on either path.
            const double phaseB = phaseSourceB->advance (i);
            const double phaseA = phaseSourceA->advance (i);

            processSample (l, r, phaseA, phaseB);

            left[i] = (float) l;
            if (right != nullptr)
                right[i] = (float) r;
        }
        return;
    }

    Lanes samples[kChunkLength];
    double phasesA[kChunkLength], phasesB[kChunkLength];

    // The last chunk may be short: if kChunkLength were 64 and n were 150, chunks would hold 64,
    // 64 and 22 samples.
    for (int start = 0; start < n; start += kChunkLength)
    {
        const int count = std::min (kChunkLength, n - start);

        for (int i = 0; i < count; ++i)
        {
            samples[i] = Lanes { (double) left[start + i], right != nullptr ? (double) right[start + i] : 0.0 };
            phasesB[i] = phaseSourceB->advance (start + i);
            phasesA[i] = phaseSourceA->advance (start + i);
        }

        processChunk (samples, phasesA, phasesB, count);

        for (int i = 0; i < count; ++i)
        {
            left[start + i] = (float) samples[i][0];
            if (right != nullptr)
                right[start + i] = (float) samples[i][1];
        }
    }
}

// Wraps one sample as a one-sample chunk, so a derived class that calls it runs the very same
// chain.
void AudioDevEffect::processSample (double& left, double& right, double phaseA, double phaseB) noexcept
{
    Lanes sample { left, right };
    processChunk (&sample, &phaseA, &phaseB, 1);
    left = sample[0];
    right = sample[1];
}

void AudioDevEffect::processChunk (Lanes* samples, const double* phasesA, const double* phasesB, int n) noexcept
{
    // The space and the echo only look at the dry input (and the echo at phase B), so each runs
    // stage by stage over the chunk before the rest of the chain runs sample by sample.
    Lanes spaceOut[kChunkLength];
    // These arrays hold kChunkLength entries, so n must never exceed it.
    Lanes echoOut[kChunkLength];

    for (int i = 0; i < n; ++i)
    {
        // A powered-off path gets zeros, so it adds nothing to the wet sum.
        spaceOut[i] = spacePower ? samples[i] : Lanes {};
        echoOut[i] = echoPower ? samples[i] : Lanes {};
    }

    if (spacePower)
    {
        space.processBlock (spaceOut, n);
        shimmerShelf.processBlock (spaceOut, n);
    }

    if (echoPower)
        runEcho (echoOut, phasesB, n);

    for (int i = 0; i < n; ++i)
    {
        const double dryL = samples[i][0];
        const double dryR = samples[i][1];
        const double phaseA = phasesA[i];
        const double spaceL = spaceOut[i][0];
        const double spaceR = spaceOut[i][1];
        const double eL = echoOut[i][0];
        const double eR = echoOut[i][1];

        // Wet sum
        double wetL = (eL + spaceL) * wetSumGain;
        double wetR = (eR + spaceR) * wetSumGain;

        // Lift-Off
        if (glueCompressor)
        {
            // The compressed wet is added to the uncompressed wet, then widened in mid/side and
            // trimmed by -0.75 dB.
            double cL = wetL, cR = wetR;
            compressor.process (cL, cR);
            const double sL = wetL + cL;
            const double sR = wetR + cR;

            const double k = sideGain.read();
            const double mid = (sL + sR) * 0.5;
            const double side = (sL - sR) * 0.5 * k;
            double gL = mid + side;
            double gR = mid - side;

            glueHighShelf.process (gL, gR);
            glueLowShelf.process (gL, gR);

            const double trim = glueOutputGain.read();
            wetL = gL * trim;
            wetR = gR * trim;
        }

        // Ducking
        if (mainSync)
        {
            const double p = phaseA;
            // v rises as (2p)^1.5 from 0 at p = 0 to 1 at p = 0.5, then falls as a cube back to 0
            // at p = 1. At p = 0.25 and full depth, v is about 0.354 and the gain about 0.70; at p
            // = 0.5 it bottoms at 0.15.
            const double v = p < 0.5 ? maths::pow (2.0 * p, 1.5) : maths::pow (1.0 - 2.0 * (p - 0.5), 3.0);
            const double gain = 1.0 - duckerDepth * 0.85 * v;
            wetL *= gain;
            wetR *= gain;
        }
        else
        {
            // Without sync, the ducker is keyed by the mono average of the dry input.
            ducker.process (wetL, wetR, (dryL + dryR) * 0.5);
        }

        // Mix and output gain
        wetL *= mixMakeUpGain;
        wetR *= mixMakeUpGain;
        const double w = mixSmoother.smooth (mix);
        const double out = outputGain.read();
        const double outL = ((1.0 - w) * dryL + w * wetL) * out;
        const double outR = ((1.0 - w) * dryR + w * wetR) * out;

        // Meters read the output after output gain but before the power crossfade; relaxed stores
        // suffice since getLevel only needs the latest value.
        meters[0].update (outL);
        meters[1].update (outR);
        publishedLevelDb[0].store (meters[0].levelDb, std::memory_order_relaxed);
        publishedLevelDb[1].store (meters[1].levelDb, std::memory_order_relaxed);

        // Power crossfade back to the dry input
        const double g = powerSmoother.smooth (pluginPower ? 1.0 : 0.0);
        // Reports bypass only once power is off and the 20 ms fade has fallen below 0.001, not at
        // the moment power is switched off.
        fullyBypassed = ! pluginPower && g < 0.001;
        samples[i] = Lanes { (1.0 - g) * dryL + g * outL, (1.0 - g) * dryR + g * outR };
    }
}

// Order: pre-mono (flavours 1 and 2), phase gating (width mode 2), reverse, tap network, smoothed
// echo gain, texture by flavour, then Haas widening (width mode 1).
void AudioDevEffect::runEcho (Lanes* e, const double* phasesB, int n) noexcept
{
    if (echoFlavor == 1 || echoFlavor == 2)
    {
        lanes::eachSample (e, n, [this] (double& eL, double& eR)
        {
            const double t = preMonoSmoother.smooth (preMonoAmount);
            const double m = (eL + eR) * 0.5 * t;
            eL = (1.0 - t) * eL + m;
            eR = (1.0 - t) * eR + m;
        });
    }

    if (echoWidthMode == 2)
    {
        for (int i = 0; i < n; ++i)
        {
            // During the first half of phase B only the left side sounds and during the second
            // half only the right; the smoothers soften each switch.
            const double gL = motion.first.smooth (phasesB[i] < 0.5 ? 1.0 : 0.0);
            const double gR = motion.second.smooth (phasesB[i] < 0.5 ? 0.0 : 1.0);
            e[i] *= Lanes { gL, gR };
        }
    }

    // The reverse block always records, heard or not.
    lanes::eachSample (e, n, [this] (double& eL, double& eR)
    {
        // The reverse buffer is fed every sample so it is current when reverse is switched on; its
        // output replaces the echo only while echo.reverse is set.
        double revL = eL, revR = eR;
        echo.processReverse (revL, revR);
        if (echo.reverse)
        {
            eL = revL;
            eR = revR;
        }
    });

    echo.network.processBlock (e, n);

    for (int i = 0; i < n; ++i)
        e[i] *= echo.echoGainSmoother.smooth (echo.echoGain);

    switch (echoFlavor)
    {
        case 1:   // WONKY TAPE
            lanes::eachSample (e, n, [this] (double& eL, double& eR) { wonky.process (eL, eR); });
            lanes::eachSample (e, n, [this] (double& eL, double& eR) { tape.process (eL, eR); });
            for (int i = 0; i < n; ++i)
                e[i] *= textureGain.read();
            break;

        case 2:   // LOFI
            lanes::eachSample (e, n, [this] (double& eL, double& eR)
            {
                tape.process (eL, eR);
                // Rounds in float after scaling by the level count: with 65536 levels, 0.123456
                // becomes 8090.81, rounds to 8091 and comes back as about 0.1234589.
                eL = (double) std::round ((float) (eL * quantizeLevels)) / quantizeLevels;
                eR = (double) std::round ((float) (eR * quantizeLevels)) / quantizeLevels;
                quantizer.process (eL, eR);
                sampleHoldLeft.process (eL);
                sampleHoldRight.process (eR);
            });
            for (int i = 0; i < n; ++i)
                e[i] *= textureGain.read();
            break;

        case 3:   // HAZY
            lanes::eachSample (e, n, [this] (double& eL, double& eR) { wonky.process (eL, eR); });
            lanes::eachSample (e, n, [this] (double& eL, double& eR)
            {
                chorus.left.process (eL);
                chorus.right.process (eR);
            });
            lanes::eachSample (e, n, [this] (double& eL, double& eR) { lfoDelay.process (eL, eR); });
            for (int i = 0; i < n; ++i)
                e[i] *= textureGain.read();
            break;

        default:
            break;
    }

    if (echoWidthMode == 1)
    {
        lanes::eachSample (e, n, [this] (double& eL, double& eR)
        {
            haas.left.process (eL);
            haas.right.process (eR);
        });
    }
}

// Clears the delay and modulation memories of the textures and the widener.
void AudioDevEffect::clearTextureMemory() noexcept
{
    wonky.reset();
    chorus.reset();
    lfoDelay.reset();
    haas.reset();
    sampleHoldLeft.reset();
    sampleHoldRight.reset();
}

void AudioDevEffect::reset() noexcept
{
    space.reset();
    echo.network.reset();
    echo.reset();
    clearTextureMemory();
}

// Unlike reset, leaves the space untouched, so switching the echo does not cut the reverb tail.
void AudioDevEffect::restartEcho() noexcept
{
    echo.network.reset();
    echo.reset();
    clearTextureMemory();
}

double AudioDevEffect::tailSeconds (double fallDb) const noexcept
{
    // The textures, the widener, the post effects and the filters ring for far less than this.
    constexpr double shortElementsSeconds = 0.25;

    const double spaceTail = spacePower ? space.tailSeconds (fallDb) : 0.0;
    const double echoTail = echoPower ? echo.tailSeconds (fallDb) : 0.0;
    // For example a 3 s space tail and a 1.5 s echo tail give 3.25 s; with both paths off the
    // result is 0.25 s.
    return std::max (spaceTail, echoTail) + shortElementsSeconds;
}

void AudioDevEffect::configureSpace() noexcept
{
    space.selectedOnly = true;
}

float AudioDevEffect::getLevel (int channel)
{
    if (channel != 0 && channel != 1)
        return 0.0f;

    const double levelDb = publishedLevelDb[channel].load (std::memory_order_relaxed);
    const double floorDb = meters[channel].floorDb;
    // Levels above 0 dB count as 0 dB, giving 1; with a floor of -60 dB, a level of -30 dB gives
    // 0.5.
    return (float) (1.0 - std::min (levelDb, 0.0) / floorDb);
}

void AudioDevEffect::setSpaceDampHi (double hz) noexcept
{
    space.reverbA.setLowpass (hz);
    space.reverbB.setLowpass (hz);
}

void AudioDevEffect::setSpaceDampLo (double hz) noexcept
{
    space.reverbA.setHighpass (hz);
    space.reverbB.setHighpass (hz);
}

void AudioDevEffect::setEchoPower (bool on) noexcept
{
    echoPower = on;
    // Restarts on both on and off, so the echo always resumes from empty memories.
    restartEcho();
}

void AudioDevEffect::setEchoMode (int mode) noexcept
{
    echo.mode = mode;
    echo.updateTapTimes();
}

void AudioDevEffect::setEchoFlavor (int flavor) noexcept
{
    // The flavour is stored even when out of range; no preset then loads, and runEcho's switch
    // applies no texture.
    echoFlavor = flavor;

    if (flavor < 0 || flavor > 3)
        return;

    const auto& p = texturePresets[flavor];

    lfoDelay.left.mix = p.lfoDelayMix;
    lfoDelay.right.mix = p.lfoDelayMix;
    chorus.left.mix = p.chorusMix;
    chorus.right.mix = p.chorusMix;
    quantizeLevels = p.quantizeLevels;
    quantizer.mix = std::sqrt (p.quantizerMixSquared);
    // Crush lowers the effective bit depth: with 16 bits and crush 4, (16 - 15 × 0.04) / 2 = 7.7,
    // so about 2^7.7 ≈ 208 levels.
    quantizer.levels = maths::pow (2.0, (quantizer.bits - (quantizer.bits - 1.0) * p.quantizerCrush / 100.0) / 2.0);
    textureGain.gain = maths::pow (10.0, p.textureGainDb / 20.0);
    echo.network.setTapFilters (p.tapFilterTop);
    sampleHoldLeft.setTargetRate (p.sampleHoldRate);
    sampleHoldRight.setTargetRate (p.sampleHoldRate);
    preMonoAmount = p.preMono;
    tape.setAmount (p.tapeAmount);
    wonky.amount = p.wonkyAmount;
}

void AudioDevEffect::setEchoFilterLo (double hz) noexcept
{
    echo.network.highPass.frequency = hz;
    echo.network.highPass.update();
}

void AudioDevEffect::setEchoFilterHi (double hz) noexcept
{
    echo.network.lowPass.frequency = hz;
    echo.network.lowPass.update();
}

void AudioDevEffect::setSpaceEchoEmphasis (double x) noexcept
{
    // Below 50 the echo stays full and the space gain is (x/50)^2 (x = 25 gives 0.25); above 50
    // the space stays full and the echo falls the same way (x = 75 gives 0.25, x = 100 gives 0).
    if (x < 50.0)
    {
        echo.echoGain = 1.0;
        const double s = 2.0 * x / 100.0;
        space.spaceGain = s * s;
    }
    else
    {
        space.spaceGain = 1.0;
        const double e = (100.0 - 2.0 * (x - 50.0)) / 100.0;
        echo.echoGain = e * e;
    }
}

void AudioDevEffect::setEchoVolumeDecay (double x) noexcept
{
    // Maps 0 to 100 linearly onto -42 to -5; x = 50 gives -23.5.
    echo.network.setTapGains (x / 100.0 * 37.0 - 42.0);
}

void AudioDevEffect::setMainDucker (double x) noexcept
{
    // The same depth scales the synced ducking curve; x = 50 gives a threshold of -24 and a
    // release of 82.5.
    const double d = x / 100.0;
    duckerDepth = d;
    ducker.setThreshold (-48.0 * d);
    ducker.holdSmoother.setRelease (d * d * 10.0 + 80.0);
}

void AudioDevEffect::setMainGain (double x) noexcept
{
    // x = 100 gives +12 dB (about 3.98), x = 80 gives 0 dB (1.0) and x = 0 gives -48 dB (about
    // 0.004).
    outputGain.gain = maths::pow (10.0, (12.0 - (1.0 - x / 100.0) * 60.0) / 20.0);
}

void AudioDevEffect::setSpaceShimmer (double x) noexcept
{
    // Maps 0 to 100 onto 1 to 10, then recomputes the space's decay with the new value.
    space.stardust = x * 9.0 / 100.0 + 1.0;
    space.updateDecay();
}
