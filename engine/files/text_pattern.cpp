// The "ABL2" and "ABL3" text patterns (".pat"). The ABL2 reader hands a file
// over to the ABL3 reader as soon as a comment line marks it as ABL3.
//
// The readers below collect a tune line's settings in order; the caller
// applies them, then places the pattern. A file that a later line rejects
// changes nothing, its tune line included.
#include "engine/files/file_io.h"
#include "engine/korvane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using file_io::containsNoCase;
using file_io::parseDouble;
using file_io::parseInt;
using file_io::startsWithNoCase;
using file_io::toFloat;

constexpr int kDefaultSteps = 16;
constexpr std::size_t kTunePieceChars = 8;

std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

void split(std::string_view text, char separator, std::vector<std::string_view>& list) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            list.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string remove_char(std::string_view text, char c) {
    std::string out;
    for (char ch : text)
        if (ch != c)
            out.push_back(ch);
    return out;
}

// Lines as getline gives them: each with its line end, the last maybe without.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        out.push_back(text.substr(start, end - start));
        start = end;
    }
    return out;
}

// The number after the last ":", with its sign bit cleared.
int metaCount(std::string_view line) {
    const std::size_t colon = line.rfind(':');
    const int v = parseInt(line.substr(colon + 1));
    return int(unsigned(v) & 0x7FFFFFFFu);
}

struct Setting {
    int index;
    float value;
};

struct TextRead {
    std::vector<Setting> settings; // applied in order unless the file is rejected
    std::unique_ptr<Pattern> pattern; // null: nothing is placed
    bool abl3 = false; // an ABL2 reading met the ABL3 meta tag
    bool rejected = false; // a line refused the file: nothing of it applies
};

void addSetting(TextRead& r, int index, std::optional<float> value, bool cutoff) {
    if (!value)
        return; // not finite: refused
    float v = *value;
    if (cutoff)
        v = float(double(v) / 2.4);
    r.settings.push_back({index, v});
}

void abl2Tune(std::string_view line, TextRead& r) {
    static constexpr int kIndex[] = {kTuning, kCutOff, kResonance, kEnvMod, kDecay, kAccent, kWaveform};
    std::vector<std::string_view> pieces;
    split(line, ':', pieces);
    for (std::size_t i = 1; i < pieces.size() && i <= std::size(kIndex); ++i) {
        const std::string_view piece = trim(pieces[i]).substr(0, kTunePieceChars);
        std::optional<double> v = parseDouble(piece);
        if (v)
            *v = std::clamp(*v, 0.0, 1.0);
        const int index = kIndex[i - 1];
        addSetting(r, index, toFloat(v), index == kCutOff);
    }
}

void abl3Tune(std::string_view line, TextRead& r) {
    struct Key {
        const char* text;
        int index;
    };
    static constexpr Key kKeys[] = {{"tune", kTuning},       {"cutof", kCutOff}, {"reso", kResonance},
                                    {"envmod", kEnvMod},     {"decay", kDecay},  {"accent", kAccent},
                                    {"waveform", kWaveform}, {"volume", kVolume}};
    std::vector<std::string_view> tokens;
    split(line, ' ', tokens);
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        for (const Key& key : kKeys) {
            if (!containsNoCase(tokens[t], key.text))
                continue;
            if (t + 1 == tokens.size())
                return;
            addSetting(r, key.index, toFloat(parseDouble(tokens[t + 1])), key.index == kCutOff);
        }
    }
}

struct StepLine {
    int note = 0;
    bool slide = false;
    bool accent = false;
};

// ABL2 note names, C of the lowest octave first.
constexpr const char* kNoteNames[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};

int abl2NoteName(std::string_view s) {
    for (int i = 0; i < 12; ++i)
        if (startsWithNoCase(s, kNoteNames[i]))
            return i + 1;
    return 0;
}

int digitAt(std::string_view s, std::size_t i) {
    return i < s.size() && s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : 0;
}

// Nothing when the line rejects the file.
std::optional<StepLine> abl2Step(std::string_view line) {
    const std::string s = remove_char(line, ' ');
    if (s.size() < 5)
        return std::nullopt;
    const int name = abl2NoteName(s);
    if (name == 0)
        return std::nullopt;
    StepLine step;
    step.note = digitAt(s, 3) != 0 ? name : 0;
    step.slide = digitAt(s, 4) != 0;
    step.accent = digitAt(s, 5) != 0;
    return step;
}

// Missing tokens: octave flags, accent and slide off, the gate open; with
// fewer than five tokens the note stays 25.
StepLine abl3Step(std::string_view line) {
    std::vector<std::string_view> tokens;
    split(line, ' ', tokens);
    auto token = [&tokens](std::size_t i, int missing) { return i < tokens.size() ? parseInt(tokens[i]) : missing; };
    StepLine step;
    step.accent = token(3, 0) != 0;
    step.slide = token(4, 0) != 0;
    const bool gate = token(5, 1) != 0;
    long long note = Step::kDefaultNote;
    if (tokens.size() >= 5) {
        note = (token(1, 0) != 0 ? 13ll : 25ll) + token(0, 0);
        if (token(2, 0) != 0)
            note += 12;
    }
    if (!gate) {
        step.note = 0;
    } else if (note < 0 || note > Step::kMaxNote) {
        std::printf("Korvane > ImportABL3Pattern ERROR : note out of range : step disabled\n");
        step.note = 0;
    } else {
        step.note = int(note);
    }
    return step;
}

TextRead readText(std::string_view text, bool abl3, bool withParams, double stepLength) {
    TextRead r;
    int count = kDefaultSteps;
    int i = 0;
    bool& rejected = r.rejected;
    for (std::string_view raw : lines(text)) {
        const std::string_view line = trim(raw);
        if (!line.empty() && line[0] == ';') {
            if (!abl3 && containsNoCase(line, "ABL3 Meta tag:")) {
                r.abl3 = true;
                r.pattern.reset();
                return r;
            }
            if (containsNoCase(line, abl3 ? "ABL3 Meta tag:" : "ABL2 Meta tag:"))
                count = metaCount(line);
            if (containsNoCase(line, "tune") && (abl3 || withParams)) {
                if (abl3)
                    abl3Tune(line, r);
                else
                    abl2Tune(line, r);
                r.settings.push_back({kGate, 0.5f});
                r.settings.push_back({kGroove, 0.0f});
            }
            continue;
        }
        if (!r.pattern) {
            if (count < 2) {
                rejected = true;
                break;
            }
            r.pattern = std::make_unique<Pattern>(std::min(count, Pattern::kMaxSteps));
        }
        if (abl3 && line.empty())
            continue;
        if (i >= count)
            break;
        std::optional<StepLine> step = abl3 ? std::optional<StepLine>(abl3Step(line)) : abl2Step(line);
        if (!step) {
            rejected = true;
            break;
        }
        r.pattern->setStepTimeStart(i * stepLength, i);
        r.pattern->setStepNote(step->note, i);
        r.pattern->setStepSlide(step->slide, i);
        r.pattern->setStepAccent(step->accent, i);
        ++i;
    }
    if (rejected)
        r.pattern.reset();
    return r;
}

// A CutOff value for a file whose reader divides by 2.4: the float nearest
// to c x 2.4 that reads back as c.
float cutoffForFile(float c) {
    float w = float(double(c) * 2.4);
    for (float candidate : {w, std::nextafter(w, 0.0f), std::nextafter(w, 10.0f)})
        if (float(double(candidate) / 2.4) == c)
            return candidate;
    return w;
}

// The settings, then the pattern, of a reading that was not rejected.
void applyRead(Korvane& k, TextRead& r, const char* path, int slot) {
    if (r.rejected)
        return;
    for (const Setting& s : r.settings)
        k.setParameter(s.index, s.value);
    if (!r.pattern)
        return;
    r.pattern->name = file_io::nameFromPath(path);
    k.placePattern(r.pattern.release(), slot);
    if (k.m_editor)
        k.m_editor->updateDisplay(false);
}

std::optional<std::string> readTextOf(const char* path) {
    const auto bytes = file_io::readFile(path);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// The file of either format: its meta tag, its tune line, one line per step.
std::string ablText(Korvane& k, const Pattern& p, bool abl3) {
    const int n = p.getNBStep();
    std::string text = std::string(abl3 ? "; ABL3" : "; ABL2") + " Meta tag: " + std::to_string(n) + "\n";
    const float cutoff = cutoffForFile(k.getParameter(kCutOff));
    if (abl3) {
        text += "; tune " + file_io::formatFloat(k.getParameter(kTuning));
        text += " cutoff " + file_io::formatFloat(cutoff);
        text += " reso " + file_io::formatFloat(k.getParameter(kResonance));
        text += " envmod " + file_io::formatFloat(k.getParameter(kEnvMod));
        text += " decay " + file_io::formatFloat(k.getParameter(kDecay));
        text += " accent " + file_io::formatFloat(k.getParameter(kAccent));
        text += " waveform " + file_io::formatFloat(k.getParameter(kWaveform));
        text += " volume " + file_io::formatFloat(k.getParameter(kVolume)) + "\n";
    } else {
        // Pieces of at most 8 characters: the reader reads no more.
        text += "; tune : " + file_io::formatFixed6(k.getParameter(kTuning));
        text += " : " + file_io::formatFixed6(cutoff);
        for (int index : {kResonance, kEnvMod, kDecay, kAccent, kWaveform})
            text += " : " + file_io::formatFixed6(k.getParameter(index));
        text += "\n";
    }
    for (int i = 0; i < n; ++i) {
        const Step* s = p.getStep(i);
        const int note = s->getNote();
        const char* slide = s->getSlide() ? "1" : "0";
        const char* accent = s->getAccent() ? "1" : "0";
        const char* gate = note > 0 ? "1" : "0";
        if (!abl3) {
            // Note name, octave (not read back), gate, slide, accent.
            const int semitone = note > 0 ? (note - 1) % 12 : 0;
            const int octave = note > 0 ? (note - 1) / 12 : 0;
            text += std::string(kNoteNames[semitone]) + std::to_string(octave) + " " + gate + " " + slide + " " +
                    accent + "\n";
            continue;
        }
        // Semitone, octave down, octave up, accent, slide, gate; the
        // semitone stays within 0..11 where the octave flags allow it.
        int semitone = 0;
        int down = 0;
        int up = 0;
        if (note > 0 && note <= 24) {
            down = 1;
            semitone = note - 13;
        } else if (note > 36) {
            up = 1;
            semitone = note - 37;
        } else if (note > 0) {
            semitone = note - 25;
        }
        text += std::to_string(semitone) + " " + std::to_string(down) + " " + std::to_string(up) + " " + accent + " " +
                slide + " " + gate + "\n";
    }
    return text;
}

} // namespace

void Korvane::importABLPattern(const char* path, int slot, bool withParams) {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    if (slot < -1 || slot >= Song::kSlots)
        return;
    const auto text = readTextOf(path);
    if (!text)
        return;
    TextRead r = readText(*text, false, withParams, m_stepLength);
    if (r.abl3) {
        // The ABL3 reader reads the whole file again; what the ABL2 reading
        // set before the meta tag comes first.
        TextRead r3 = readText(*text, true, false, m_stepLength);
        r3.settings.insert(r3.settings.begin(), r.settings.begin(), r.settings.end());
        applyRead(*this, r3, path, slot);
        return;
    }
    applyRead(*this, r, path, slot);
}

void Korvane::importABL3Pattern(const char* path, int slot, bool) {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    if (slot < -1 || slot >= Song::kSlots)
        return;
    const auto text = readTextOf(path);
    if (!text)
        return;
    TextRead r = readText(*text, true, false, m_stepLength);
    applyRead(*this, r, path, slot);
}

void Korvane::exportABL2Pattern(const char* path) {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    if (const Pattern* p = m_currentPattern.load()) {
        const std::string text = ablText(*this, *p, false);
        file_io::writeFile(path, text.data(), text.size());
    }
}

void Korvane::exportABL3Pattern(const char* path) {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    if (const Pattern* p = m_currentPattern.load()) {
        const std::string text = ablText(*this, *p, true);
        file_io::writeFile(path, text.data(), text.size());
    }
}
