// Measures the processor's cost for the default patch, a heavy one and the patch of one
// dice seed.
//
//   tarvolin-bench               realtime factor per patch (60 s of stereo noise per pass,
//                                median of 5 passes), then resident memory per instance
//                                (eight instances prepared and run on 3 s of noise in a fresh
//                                process, at 48 kHz, at 48 kHz and 20 BPM, and at 96 kHz)
//   tarvolin-bench --callgrind   instructions per audio second per patch: runs itself under
//                                callgrind (valgrind must be installed), one 10 s pass per
//                                patch, instrumented only while processing, and prints the
//                                count of each pass divided by 10
//
// Run by hand as `valgrind --tool=callgrind --instr-atstart=no tarvolin-bench --callgrind`, it
// dumps one profile per patch (callgrind.out.<pid>.<n>) and prints the counts read back from
// those files.

#include "processor/TemplateEffectAudioProcessor.h"
#include "tools/common/HeavyPatch.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_START_INSTRUMENTATION
 #define CALLGRIND_STOP_INSTRUMENTATION
 #define CALLGRIND_DUMP_STATS_AT(name)
 #define RUNNING_ON_VALGRIND 0
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double callgrindSeconds = 10.0;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Resident memory of this process in bytes, from /proc/self/statm. */
double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long sizePages = 0, residentPages = 0;
    statm >> sizePages >> residentPages;
    return (double) residentPages * (double) sysconf (_SC_PAGESIZE);
}

juce::AudioBuffer<float> makeNoise (double seconds, double rate)
{
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> noise (2, n);
    juce::Random random (20261217);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            noise.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    return noise;
}

/** The patch the dice draws from seed 63273 (MEDIUM SPACE with TRIPPY, WONKY TAPE, DOTTED
    echoes with reverse, Lift-Off), regenerated and faded in before measuring. */
void applySeedPatch (TemplateEffectAudioProcessor& p)
{
    p.setStateProperty (gambleIdProperty, 63273.0);

    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < (int) (0.5 * sampleRate) / blockSize; ++block)
    {
        silence.clear();
        p.processBlock (silence, midi);
    }
}

struct Patch
{
    const char* name;
    void (*apply) (TemplateEffectAudioProcessor&);
};

const Patch patches[] = { { "default", nullptr }, { "heavy", applyHeavyPatch }, { "seed", applySeedPatch } };

std::unique_ptr<TemplateEffectAudioProcessor> makeProcessor (const Patch& patch, double rate)
{
    auto p = std::make_unique<TemplateEffectAudioProcessor>();
    p->setPlayConfigDetails (2, 2, rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    if (patch.apply != nullptr)
        patch.apply (*p);
    return p;
}

void runPass (TemplateEffectAudioProcessor& p, juce::AudioBuffer<float>& audio)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
        p.processBlock (block, midi);
    }
}

/** The instruction total of one callgrind dump file, or -1 if it cannot be read. */
double instructionsInDump (const std::string& path)
{
    std::ifstream in (path);
    std::string line;
    double total = -1.0;

    while (std::getline (in, line))
    {
        if (line.rfind ("totals:", 0) == 0 || (total < 0.0 && line.rfind ("summary:", 0) == 0))
            total = std::atof (line.c_str() + line.find (':') + 1);
    }

    return total;
}

void printInstructions (const char* name, double total)
{
    std::cout << std::left << std::setw (8) << name << " " << std::fixed << std::setprecision (1)
              << total / callgrindSeconds / 1.0e6 << " M instructions per audio second\n";
}

/** Runs under callgrind: one instrumented pass per patch, each dumped to a file of its own.
    `dumpBase` is the profile file name callgrind writes to; dump n goes to dumpBase.n. */
int runInstrumented (const std::string& dumpBase)
{
    const auto noise = makeNoise (callgrindSeconds, sampleRate);
    int dump = 0;

    for (const auto& patch : patches)
    {
        auto p = makeProcessor (patch, sampleRate);
        auto audio = noise;
        CALLGRIND_START_INSTRUMENTATION;
        runPass (*p, audio);
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT (patch.name);
        ++dump;

        const double total = instructionsInDump (dumpBase + "." + std::to_string (dump));
        if (total >= 0.0)
            printInstructions (patch.name, total);
        else
            std::cout << patch.name << ": profile dumped (" << callgrindSeconds
                      << " s of audio; divide its instruction total by " << callgrindSeconds << ")\n";
    }

    return 0;
}

/** Runs this program again under callgrind and lets it print its counts. */
int runUnderCallgrind (const char* self)
{
    char dir[] = "/tmp/tarvolin-bench-XXXXXX";
    if (mkdtemp (dir) == nullptr)
    {
        std::cerr << "cannot make a folder for the profiles\n";
        return 1;
    }

    const std::string base = std::string (dir) + "/callgrind.out";
    const std::string command = "valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=" + base
                                + " '" + std::string (self) + "' --callgrind-into " + base + " 2>/dev/null";
    std::cout << "under callgrind: " << callgrindSeconds << " s of stereo noise at 48 kHz in blocks of "
              << blockSize << " per patch\n" << std::flush;
    const int status = std::system (command.c_str());

    std::filesystem::remove_all (dir);

    if (status != 0)
    {
        std::cerr << "valgrind failed (is it installed?)\n";
        return 1;
    }
    return 0;
}

/** A host transport standing still at one tempo. */
struct SteadyPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

/** Resident memory that each of several instances adds, prepared at `rate` and run on 3 s of
    noise with the default patch, at `bpm` (0: no play head, so 120 BPM). */
double residentPerInstance (double rate, double bpm)
{
    constexpr int count = 8;
    const auto noise = makeNoise (3.0, rate);
    auto audio = noise;
    SteadyPlayHead head;
    head.info.setBpm (bpm);

    auto make = [&]
    {
        auto p = std::make_unique<TemplateEffectAudioProcessor>();
        if (bpm > 0.0)
            p->setPlayHead (&head);
        p->setPlayConfigDetails (2, 2, rate, blockSize);
        p->prepareToPlay (rate, blockSize);
        return p;
    };

    // Warm-up: one-off allocations of the library, and the noise copy, before the first reading.
    auto warm = make();
    runPass (*warm, audio);

    std::vector<std::unique_ptr<TemplateEffectAudioProcessor>> instances;
    const double before = residentBytes();

    for (int i = 0; i < count; ++i)
    {
        instances.push_back (make());
        audio = noise;
        runPass (*instances.back(), audio);
    }

    const double perInstance = (residentBytes() - before) / count;

    for (auto& p : instances)
        p->setPlayHead (nullptr);
    warm->setPlayHead (nullptr);
    return perInstance;
}

void runRealtime()
{
    constexpr double seconds = 60.0;
    constexpr int passes = 5;
    const auto noise = makeNoise (seconds, sampleRate);

    std::cout << "60 s of stereo noise at 48 kHz in blocks of " << blockSize << ", median of " << passes
              << " passes\n";

    for (const auto& patch : patches)
    {
        auto p = makeProcessor (patch, sampleRate);
        std::vector<double> factors;

        for (int pass = 0; pass < passes; ++pass)
        {
            auto audio = noise;
            const double started = threadCpuSeconds();
            runPass (*p, audio);
            const double used = threadCpuSeconds() - started;
            factors.push_back (used > 0.0 ? seconds / used : 0.0);
        }

        std::sort (factors.begin(), factors.end());
        std::cout << std::left << std::setw (8) << patch.name << " realtime factor " << std::fixed
                  << std::setprecision (1) << factors[passes / 2] << " (audio seconds per CPU second)\n";
    }

}

/** Measures the resident memory per instance in a fresh run of this program for each case, so
    that memory the allocator kept from earlier passes cannot hide any. */
void reportResidentMemory (const char* self)
{
    struct Case { int rate; int bpm; const char* what; };
    const Case cases[] = { { 48000, 0, "48 kHz" }, { 48000, 20, "48 kHz, 20 BPM (the slowest tempo)" },
                           { 96000, 0, "96 kHz" } };

    for (const auto& c : cases)
    {
        const std::string command = "'" + std::string (self) + "' --memory " + std::to_string (c.rate) + " "
                                    + std::to_string (c.bpm);
        double bytes = -1.0;

        if (FILE* pipe = popen (command.c_str(), "r"))
        {
            if (std::fscanf (pipe, "%lf", &bytes) != 1)
                bytes = -1.0;
            pclose (pipe);
        }

        std::cout << "resident memory per instance at " << c.what << ": ";
        if (bytes < 0.0)
            std::cout << "not measured\n";
        else
            std::cout << std::fixed << std::setprecision (1) << bytes / (1024.0 * 1024.0) << " MiB\n";
    }
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::String mode = argc > 1 ? juce::String (argv[1]) : juce::String();

    if (mode == "--callgrind-into" && argc > 2)
        return runInstrumented (argv[2]);

    if (mode == "--callgrind")
        return RUNNING_ON_VALGRIND ? runInstrumented ("callgrind.out." + std::to_string (getpid()))
                                   : runUnderCallgrind (argv[0]);

    if (mode == "--memory" && argc > 2)
    {
        const double bpm = argc > 3 ? std::atof (argv[3]) : 0.0;
        std::cout << std::fixed << std::setprecision (0) << residentPerInstance (std::atof (argv[2]), bpm) << "\n";
        return 0;
    }

    runRealtime();
    reportResidentMemory (argv[0]);
    return 0;
}
