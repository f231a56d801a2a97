/*
 * Turns numeric codes, flag sets and raw strings into readable text. The two flag functions each
 * hold a table of bits and names and share one routine that walks it. Nothing changes between
 * calls, and a value without a name gets a fallback text instead of an error.
 */
#include "host/lib/describe.h"

#include <cstdio>
#include <iterator>

namespace korvane::host {

namespace {

struct FlagName {
    vst2::int32 bit;
    const char* name;
};

// Names follow the table's order. With bits 1 and 2 named "a" and "b", flags 0x13 give "a b 0x10";
// zero flags give an empty string.
std::string flagNames(vst2::int32 flags, const FlagName* names, std::size_t count) {
    std::string out;
    auto add = [&out](const std::string& word) {
        if (!out.empty())
            out += ' ';
        out += word;
    };
    vst2::int32 rest = flags;
    for (std::size_t i = 0; i < count; ++i) {
        if (flags & names[i].bit) {
            add(names[i].name);
            rest &= ~names[i].bit;
        }
    }
    if (rest) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%x", unsigned(rest));
        add(hex);
    }
    return out;
}

} // namespace

std::string fourCCText(vst2::int32 code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // For 0x41424344 the shifts 24, 16, 8 and 0 yield 0x41 to 0x44, so the text is "ABCD".
        unsigned char c = static_cast<unsigned char>((std::uint32_t(code) >> shift) & 0xff);
        if (c < 0x20 || c > 0x7e)
            return {};
        text += char(c);
    }
    return text;
}

std::string categoryName(vst2::intptr category) {
    static const char* const names[] = {"unknown",     "effect",          "synth",   "analysis",
                                        "mastering",   "spacializer",     "room fx", "surround fx",
                                        "restoration", "offline process", "shell",   "generator"};
    // The category comes straight from the plug-in, so both ends are checked before it indexes the
    // table.
    if (category < 0 || category >= vst2::intptr(std::size(names)))
        return "unknown";
    return names[category];
}

std::string effectFlagNames(vst2::int32 flags) {
    static const FlagName names[] = {
        {vst2::effFlagsHasEditor, "has-editor"},           {vst2::effFlagsCanReplacing, "can-replacing"},
        {vst2::effFlagsProgramChunks, "program-chunks"},   {vst2::effFlagsIsSynth, "is-synth"},
        {vst2::effFlagsNoSoundInStop, "no-sound-in-stop"}, {vst2::effFlagsCanDoubleReplacing, "can-double-replacing"},
    };
    return flagNames(flags, names, std::size(names));
}

std::string pinFlagNames(vst2::int32 flags) {
    static const FlagName names[] = {
        {vst2::kVstPinIsActive, "active"},
        {vst2::kVstPinIsStereo, "stereo"},
        {vst2::kVstPinUseSpeaker, "use-speaker"},
    };
    return flagNames(flags, names, std::size(names));
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c > 0x7e) {
            // Four characters and the terminator fit here; the unsigned byte keeps 0xe9 as \xe9,
            // without sign extension.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(c));
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

} // namespace korvane::host
