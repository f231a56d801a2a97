// The window opened and closed a hundred times while an audio thread plays
// the internal clock and a host thread automates every parameter: nothing
// the other threads send touches a view, and nothing the last open should
// show is lost. Run under ThreadSanitizer in CI.
#include "editor/controls/button.h"
#include "editor/controls/knob.h"
#include "tests/editor/window/window_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace window_test;

TEST(WindowThreads, OpenAndCloseWhileAnotherThreadAutomatesAndProcesses) {
    constexpr int kOpenings = 100;
    Window w({}, false);
    vst2::AEffect* effect = w.effect->getAeffect();
    effect->dispatcher(effect, vst2::effSetSampleRate, 0, 0, nullptr, 44100.f);
    effect->dispatcher(effect, vst2::effSetBlockSize, 0, 256, nullptr, 0.f);
    effect->dispatcher(effect, vst2::effMainsChanged, 0, 1, nullptr, 0.f);
    w.engine->setParameter(26, 0.5f); // internal clock
    w.engine->setParameter(27, 1.0f); // 300 BPM: many step starts
    w.engine->internalPlay();

    std::atomic<bool> running{true};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[] = {left.data(), right.data()};
        vst2::VstMidiEvent note{};
        note.type = vst2::kVstMidiType;
        note.byteSize = sizeof note;
        struct {
            vst2::int32 numEvents = 1;
            vst2::intptr reserved = 0;
            vst2::VstEvent* events[1];
        } list;
        list.events[0] = reinterpret_cast<vst2::VstEvent*>(&note);
        for (unsigned i = 0; running.load(); ++i) {
            note.midiData[0] = char((i & 1) ? 0x90 : 0x80);
            note.midiData[1] = char(36 + i % 60);
            note.midiData[2] = 100;
            effect->dispatcher(effect, vst2::effProcessEvents, 0, 0, &list, 0.f);
            effect->processReplacing(effect, nullptr, outputs, 256);
        }
    });
    std::thread host([&] {
        for (unsigned i = 0; running.load(); ++i) {
            const int index = int(i % 29);
            if (index == 26 || index == 27)
                continue;
            w.engine->setParameter(index, float(i % 101) / 100.f);
        }
    });
    for (int i = 0; i < kOpenings; ++i) {
        ASSERT_TRUE(w.editor->open(nullptr));
        w.idle(3);
        w.editor->close();
    }
    running = false;
    audio.join();
    host.join();

    // The last window shows what the engine holds once the threads have ended.
    w.engine->setParameter(0, 0.37f);
    ASSERT_TRUE(w.editor->open(nullptr));
    w.engine->setParameter(15, 1.0f);
    w.idle();
    EXPECT_FLOAT_EQ(w.editor->controlOf(0)->getValue(), 0.37f);
    EXPECT_TRUE(dynamic_cast<Button*>(w.editor->controlOf(15))->isOn());
    for (int index : {2, 3, 4, 5, 6, 7, 8, 9, 18, 19, 20, 21, 24, 25})
        EXPECT_FLOAT_EQ(w.editor->controlOf(index)->getValue(), w.engine->getParameter(index)) << index;
    effect->dispatcher(effect, vst2::effMainsChanged, 0, 0, nullptr, 0.f);
}

} // namespace
