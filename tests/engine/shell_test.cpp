/*
 * Checks what a VST 2 host sees of the plugin: its identity, pins and canDo answers, its program
 * calls, how its buffers follow rate and block size, and its exported entry point. All tests but
 * the last build their own engine with makeEngine and call it directly, going through the
 * dispatcher where a null argument has to be refused. The last one loads the built plugin with
 * dlopen, because only the binary shows which symbols are exported. Several tests fill a buffer
 * with 0x5a first, so that any write by a refused call would show.
 */
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>

using testing_support::makeEngine;

TEST(Shell, IdentityAndFlags) {
    auto k = makeEngine();
    vst2::AEffect* e = k->getAeffect();
    EXPECT_EQ(e->magic, vst2::kEffectMagic);
    EXPECT_EQ(e->uniqueID, vst2::fourCC('g', 'v', 'l', 'd'));
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->numParams, 29);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_TRUE(e->flags & vst2::effFlagsIsSynth);
    EXPECT_TRUE(e->flags & vst2::effFlagsCanReplacing);
    EXPECT_TRUE(e->flags & vst2::effFlagsProgramChunks);
    EXPECT_EQ(k->getPlugCategory(), vst2::kPlugCategSynth);

    char text[256] = {};
    EXPECT_TRUE(k->getEffectName(text));
    EXPECT_STREQ(text, "Korvane");
    EXPECT_TRUE(k->getVendorString(text));
    EXPECT_STREQ(text, "Mirrowdale");
    EXPECT_TRUE(k->getProductString(text));
    EXPECT_STREQ(text, "Korvane VST");
    EXPECT_EQ(k->getVendorVersion(), 1);
}

TEST(Shell, OutputPinsAndRefusals) {
    auto k = makeEngine();
    for (int i = 0; i < 2; ++i) {
        vst2::VstPinProperties p{};
        ASSERT_TRUE(k->getOutputProperties(i, &p));
        // Labels count from 1 while pin indices count from 0.
        EXPECT_EQ(std::string(p.label), "gvld out " + std::to_string(i + 1));
        EXPECT_EQ(p.flags, 3);
    }
    vst2::VstPinProperties p{};
    std::memset(&p, 0x5a, sizeof p);
    EXPECT_FALSE(k->getOutputProperties(2, &p));
    EXPECT_FALSE(k->getOutputProperties(-1, &p));
    EXPECT_EQ(p.label[0], 0x5a) << "a refused pin writes nothing";
    // Through the dispatcher, a null record is refused too.
    EXPECT_EQ(k->dispatcher(vst2::effGetOutputProperties, 0, 0, nullptr, 0.0f), 0);
}

TEST(Shell, CanDo) {
    auto k = makeEngine();
    struct Case {
        const char* text;
        // 1 means yes and -1 means no. The text must match as a whole: "sendVstEventsX" gets -1
        // although it begins with a known name. A null text gets 0.
        int answer;
    } cases[] = {{"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"sendVstEvents", 1},
                 {"sendVstMidiEvent", 1}, {"receiveVstTimeInfo", -1}, {"", -1},
                 {"sendVstEventsX", -1}};
    for (auto& c : cases) {
        // canDo takes a writable char pointer, so the literal is copied first.
        std::string s = c.text;
        EXPECT_EQ(k->canDo(s.data()), c.answer) << c.text;
    }
    EXPECT_EQ(k->dispatcher(vst2::effCanDo, 0, 0, nullptr, 0.0f), 0);
}

TEST(Shell, ProgramsAndNames) {
    auto k = makeEngine();
    // There is a single program, so asking for 3 leaves 0 selected.
    k->setProgram(3);
    EXPECT_EQ(k->getProgram(), 0);
    char thirty[] = "abcdefghijklmnopqrstuvwxyz0123";
    k->setProgramName(thirty);
    // A program name goes to the current pattern, cut to 24 characters: the 30 given here end at
    // x.
    EXPECT_EQ(k->m_currentPattern.load()->name, "abcdefghijklmnopqrstuvwx");
    char empty[] = "";
    // An empty name is ignored and the old one stays.
    k->setProgramName(empty);
    EXPECT_EQ(k->m_currentPattern.load()->name, "abcdefghijklmnopqrstuvwx");

    char buffer[64];
    std::memset(buffer, 0x5a, sizeof buffer);
    k->getProgramName(buffer);
    EXPECT_EQ(buffer[0], '\0') << "the empty name, not what the host's buffer held";
    std::memset(buffer, 0x5a, sizeof buffer);
    EXPECT_FALSE(k->getProgramNameIndexed(0, 0, buffer));
    EXPECT_EQ(buffer[0], 0x5a) << "a refusal writes nothing";
}

TEST(Shell, LowRateBufferSizes) {
    // Rates below 22050 need the buffer. The expected size is the block times 44100 / rate,
    // rounded up: 22049 gives 3 x 512 = 1536, 11025 gives 4 x 512 = 2048, and 8000 gives 6 x 100 =
    // 600.
    struct Case {
        float rate;
        int block;
        int capacity;
    } cases[] = {{22050.0f, 512, 0}, {22049.0f, 512, 1536}, {11025.0f, 512, 2048}, {8000.0f, 100, 600}};
    for (auto& c : cases) {
        auto k = makeEngine(c.rate, c.block);
        EXPECT_EQ(k->m_lowRateCapacity, c.capacity) << c.rate;
        EXPECT_EQ(k->m_lowRateBuffer != nullptr, c.capacity > 0);
    }
    // Only ever grows: a smaller block or a higher rate keeps it.
    auto k = makeEngine(11025.0f, 512);
    k->setBlockSize(64);
    k->setSampleRate(48000.0f);
    EXPECT_EQ(k->m_lowRateCapacity, 2048);
}

TEST(Shell, BadRatesAndBlockSizesChangeNothing) {
    auto k = makeEngine(48000.0f, 256);
    for (float rate :
         {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        k->setSampleRate(rate);
        EXPECT_EQ(k->getSampleRate(), 48000.0f);
    }
    // The address is compared as well as the size, since a refused size must not lead to a new
    // allocation either.
    float* block = k->m_oscBlock;
    for (int size : {0, -1, -512}) {
        k->setBlockSize(size);
        EXPECT_EQ(k->getBlockSize(), 256);
        EXPECT_EQ(k->m_oscBlock, block);
    }
}

TEST(Shell, BuffersAfterResume) {
    auto k = makeEngine();
    EXPECT_NE(k->m_oscBlock, nullptr);
    EXPECT_NE(k->m_crossfadeBuffers[0], nullptr);
    EXPECT_NE(k->m_crossfadeBuffers[1], nullptr);
    // A randomize request still waiting when the host suspends is dropped.
    k->m_randomizeRequested = true;
    k->suspend();
    EXPECT_FALSE(k->m_randomizeRequested);
}

namespace {
// Answers 0 to every question, including the one about the host's version, which the entry must
// take as a reason to return null.
vst2::intptr versionZeroHost(vst2::AEffect*, vst2::int32, vst2::int32, vst2::intptr, void*, float) {
    return 0;
}
} // namespace

TEST(Entry, ExportsOnlyTheEntryAndRefusesAHostWithoutVersion) {
    // RTLD_NOW makes an unresolved symbol fail here and not in a later call. RTLD_LOCAL keeps the
    // plugin's symbols out of the global scope.
    void* lib = dlopen(KORVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto entry = reinterpret_cast<vst2::PluginEntry>(dlsym(lib, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(dlsym(lib, "createEffectInstance"), nullptr);
    EXPECT_EQ(dlsym(lib, "main"), nullptr);
    EXPECT_EQ(entry(versionZeroHost), nullptr);
    vst2::AEffect* e = entry(testing_support::minimalHost);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, vst2::kEffectMagic);
    // Close the effect before dlclose: its dispatcher is code inside the library and is gone once
    // that is unloaded.
    e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.0f);
    dlclose(lib);
}
