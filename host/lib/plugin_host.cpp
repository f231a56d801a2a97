/*
 * Loads a VST2 plug-in, drives it as a host would and records what it asks of the host. load() or
 * fromEntry() lead to start(), which runs the entry, checks the effect record, registers it and
 * sends open, sample rate and block size. Each process() call sends the queued MIDI, runs
 * processReplacing and looks for writes past the block. Calls from the plug-in enter at
 * hostCallback, which finds the owning host through the registry or a thread-local pointer and
 * passes them to callback(). Records kept there are guarded by m_recordLock, since they may arrive
 * on several threads.
 */
#include "host/lib/plugin_host.h"

#include "host/lib/check_probe.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::host {

namespace {

// Which host owns which effect. The effect's own user fields belong to the
// plug-in, so the callback finds its host here; lookups take no lock since the
// plug-in may call from its audio thread.
class EffectRegistry {
public:
    // Claims a free slot with an atomic exchange, so two threads adding at once can't take the
    // same one. False when all 256 are in use.
    bool add(vst2::AEffect* effect, PluginHost* host) {
        for (Slot& slot : m_slots) {
            bool expected = false;
            if (slot.used.compare_exchange_strong(expected, true)) {
                // The host goes in before the effect: find() matches on the effect, so a match
                // must already have its host beside it.
                slot.host.store(host);
                slot.effect.store(effect);
                return true;
            }
        }
        return false;
    }

    // Undoes add() in reverse: the effect is cleared first so that find() stops matching, and the
    // slot is released last so that no other add() takes it half cleared.
    void remove(vst2::AEffect* effect) {
        for (Slot& slot : m_slots) {
            if (slot.effect.load() == effect) {
                slot.effect.store(nullptr);
                slot.host.store(nullptr);
                slot.used.store(false);
                return;
            }
        }
    }

    PluginHost* find(const vst2::AEffect* effect) const {
        // Free slots hold a null effect, so a null argument must not reach the comparison below.
        if (!effect)
            return nullptr;
        for (const Slot& slot : m_slots)
            if (slot.effect.load() == effect)
                return slot.host.load();
        return nullptr;
    }

private:
    struct Slot {
        std::atomic<bool> used{false};
        std::atomic<vst2::AEffect*> effect{nullptr};
        std::atomic<PluginHost*> host{nullptr};
    };
    // A fixed array never moves its slots, which is what lets find() walk it while another thread
    // adds or removes.
    std::array<Slot, 256> m_slots;
};

// Built on first use; C++ makes that initialisation safe when several threads arrive together.
EffectRegistry& registry() {
    static EffectRegistry instance;
    return instance;
}

// While the entry runs the plug-in's AEffect is not known yet: its first calls
// go to the host being built on this thread.
thread_local PluginHost* t_constructing = nullptr;
// The host whose block this thread is processing, for the process level.
thread_local const PluginHost* t_processing = nullptr;
// Each thread that asks for the time gets its own record to read.
thread_local vst2::VstTimeInfo t_timeInfo;

// The one function each plug-in gets as its way back to the host. It may run on whichever thread
// the plug-in calls from.
vst2::intptr hostCallback(vst2::AEffect* effect, vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr,
                          float opt) {
    // Stops the counting that a PluginScope further up this thread may have turned on, so that
    // memory and locks used by the host to answer are not charged to the plug-in.
    probe::HostScope hostWork;
    PluginHost* host = registry().find(effect);
    // Reached when the effect is null or not registered yet, as in calls made from within the
    // entry function.
    if (!host)
        host = t_constructing;
    if (host)
        return host->callback(opcode, index, value, ptr, opt);
    // A call that belongs to no host still learns which version it talks to.
    return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
}

// Restores the earlier pointer rather than null, so constructions may nest on one thread, as when
// a plug-in's entry loads another plug-in through this host.
struct ConstructionScope {
    explicit ConstructionScope(PluginHost* host) : previous(t_constructing) { t_constructing = host; }
    ~ConstructionScope() { t_constructing = previous; }
    PluginHost* previous;
};

// Marks this thread as the one inside the host's block. callback() and collectEvents() compare the
// pointer with their own host, so other threads and other hosts don't count as processing.
struct ProcessScope {
    explicit ProcessScope(const PluginHost* host) : previous(t_processing) { t_processing = host; }
    ~ProcessScope() { t_processing = previous; }
    const PluginHost* previous;
};

// Size includes the terminator: with size 8, "abcdefghij" is stored as "abcdefg" and a zero. A
// null destination or a zero size writes nothing.
void copyBounded(void* destination, const char* text, std::size_t size) {
    if (!destination || size == 0)
        return;
    auto* out = static_cast<char*>(destination);
    std::size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// Takes text that may lack a terminator: reading stops at the first zero or after size bytes.
std::string boundedString(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}

// Written behind each output block before processing and looked for afterwards. It is far outside
// the usual audio range of -1 to 1, so real samples are unlikely to match it.
constexpr float kGuardValue = 1.0e9f;

} // namespace

// Channels count from 0, and each value is masked to its MIDI width. Channel 2, note 60, velocity
// 100 gives the bytes 0x92, 0x3C, 0x64.
MidiMessage MidiMessage::noteOn(vst2::int32 frame, int note, int velocity, int channel) {
    return {frame, {std::uint8_t(0x90 | (channel & 0x0f)), std::uint8_t(note & 0x7f), std::uint8_t(velocity & 0x7f)}};
}

MidiMessage MidiMessage::noteOff(vst2::int32 frame, int note, int channel) {
    return {frame, {std::uint8_t(0x80 | (channel & 0x0f)), std::uint8_t(note & 0x7f), 0}};
}

// Brings the set-up into range before any plug-in sees it: a rate that is zero, negative or not a
// number becomes 44100, a block size of 0 becomes 1 and one of 100000 becomes 65536.
PluginHost::PluginHost(const HostConfig& config)
    : m_config(config), m_sampleRate(config.sampleRate > 0.0 ? config.sampleRate : 44100.0),
      m_blockSize(std::clamp(config.blockSize, 1, 65536)) {
    m_transport.setSampleRate(m_sampleRate.load());
    // Room for the full capacity up front means collectEvents() needn't grow the list while the
    // plug-in is processing.
    m_received.reserve(m_config.eventCapacity);
}

// Looks at the file before dlopen does and gives the reason it can't be loaded, or an empty
// string. It reads only the ELF header and the program headers and runs none of the library's
// code.
std::string PluginHost::fileProblem(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return path + ": " + std::strerror(errno);
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return path + ": " + std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return path + " is a directory";
    if (!S_ISREG(st.st_mode))
        return path + " is not a regular file";
    const auto size = std::uint64_t(st.st_size);
    // Reads only what lies wholly inside the file. The offset is compared first so that size - at
    // can't wrap: with 100 bytes, 20 bytes at 90 fail because only 10 remain.
    auto readAt = [fd, size](void* to, std::size_t bytes, std::uint64_t at) {
        return at <= size && bytes <= size - at && pread(fd, to, bytes, off_t(at)) == ssize_t(bytes);
    };
    Elf64_Ehdr header{};
    if (!readAt(&header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return path + " is not an ELF shared library";
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_machine != EM_X86_64)
        return path + " is not a 64-bit x86-64 library";
    // The loop below steps by the size of Elf64_Phdr, so entries of another size would be read at
    // wrong offsets.
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0)
        return path + " has no usable program headers";
    // The loader maps every segment; one that reaches past the end of a cut
    // file would fault on first touch instead of failing to load.
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!readAt(&segment, sizeof segment, header.e_phoff + std::uint64_t(i) * sizeof segment))
            return path + " is cut short: its program headers pass the end of the file";
        // The same order of tests keeps the subtraction from wrapping. In a file of 10000 bytes, a
        // segment at 4096 with 8192 bytes is refused, as only 5904 are left.
        if (segment.p_type == PT_LOAD && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset))
            return path + " is cut short: a segment reaches past the end of the file (" + std::to_string(size) +
                   " bytes)";
    }
    return {};
}

// Finds the library and its entry, then leaves the rest to start(). An existing "synth.so" in the
// working folder is opened as "./synth.so"; a name with a slash is used as given. Null with error
// set on any failure.
std::unique_ptr<PluginHost> PluginHost::load(const std::string& path, std::string& error, const HostConfig& config) {
    // dlopen takes a name without a slash for a library to search for; a file here is meant.
    std::string file = path.find('/') == std::string::npos && access(path.c_str(), F_OK) == 0 ? "./" + path : path;
    // A bare name that is no file here is a library for dlopen to search for.
    const bool searched = file.find('/') == std::string::npos;
    if (std::string problem = searched ? std::string() : fileProblem(path); !problem.empty()) {
        error = "cannot load the plug-in: " + problem;
        return nullptr;
    }
    // RTLD_NOW makes missing symbols fail here instead of at a later call, and RTLD_LOCAL keeps
    // the plug-in's symbols from resolving those of libraries loaded afterwards.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        error = std::string("cannot load the plug-in: ") + (reason ? reason : path.c_str());
        return nullptr;
    }
    void* symbol = dlsym(library, "VSTPluginMain");
    // "main" is tried only when the first name is missing.
    if (!symbol)
        symbol = dlsym(library, "main");
    if (!symbol) {
        dlclose(library);
        error = path + " exports neither VSTPluginMain nor main";
        return nullptr;
    }
    std::unique_ptr<PluginHost> host(new PluginHost(config));
    // From here the host owns the library, so if start() fails its destructor unloads it.
    host->m_library = library;
    return start(std::move(host), reinterpret_cast<vst2::PluginEntry>(symbol), error);
}

// For an entry already in the program: m_library stays unset, so nothing is unloaded at the end.
std::unique_ptr<PluginHost> PluginHost::fromEntry(vst2::PluginEntry entry, std::string& error,
                                                  const HostConfig& config) {
    if (!entry) {
        error = "no entry function";
        return nullptr;
    }
    return start(std::unique_ptr<PluginHost>(new PluginHost(config)), entry, error);
}

// Takes ownership of the host, so each early return destroys it. m_effect is set only once the
// record has passed its checks and is registered; until then the destructor sends the plug-in
// nothing.
std::unique_ptr<PluginHost> PluginHost::start(std::unique_ptr<PluginHost> host, vst2::PluginEntry entry,
                                              std::string& error) {
    vst2::AEffect* effect = nullptr;
    {
        // The scope covers the entry call alone; later callbacks are matched through the registry.
        ConstructionScope scope(host.get());
        effect = entry(&hostCallback);
    }
    if (!effect) {
        error = "the plug-in's entry gave no effect";
        return nullptr;
    }
    if (effect->magic != vst2::kEffectMagic) {
        // Nothing in a record without the magic can be trusted, not even its
        // dispatcher; the file stays loaded in case something of it still runs.
        host->m_keepLoaded = true;
        error = "the plug-in's effect record has a wrong magic";
        return nullptr;
    }
    if (!effect->dispatcher) {
        host->m_keepLoaded = true;
        error = "the plug-in's effect record has no dispatcher";
        return nullptr;
    }
    if (!registry().add(effect, host.get())) {
        // Closed directly because m_effect is not set yet, so the destructor wouldn't do it.
        effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
        error = "too many plug-ins open at once";
        return nullptr;
    }
    host->m_effect = effect;
    auto countOk = [](vst2::int32 n, int limit) { return n >= 0 && n <= limit; };
    if (!countOk(effect->numInputs, kMaxChannels) || !countOk(effect->numOutputs, kMaxChannels) ||
        !countOk(effect->numParams, kMaxCount) || !countOk(effect->numPrograms, kMaxCount)) {
        error = "the plug-in reports implausible counts (inputs " + std::to_string(effect->numInputs) + ", outputs " +
                std::to_string(effect->numOutputs) + ", parameters " + std::to_string(effect->numParams) +
                ", programs " + std::to_string(effect->numPrograms) + ")";
        return nullptr; // the destructor closes it
    }
    // Buffers and channel checks use these copies, so a plug-in that changes its record later
    // can't put them out of step with what was allocated.
    host->m_numInputs = effect->numInputs;
    host->m_numOutputs = effect->numOutputs;
    host->m_numParams = effect->numParams;
    host->m_numPrograms = effect->numPrograms;
    // Open comes before the rate and block size. setBlockSize() also allocates the audio buffers,
    // so process() depends on this step.
    host->dispatch(vst2::effOpen);
    host->setSampleRate(host->m_sampleRate.load());
    host->setBlockSize(host->m_blockSize.load());
    return host;
}

// Takes the plug-in down in the reverse of its set-up: editor, processing, then the effect. The
// registry entry goes after effClose because the plug-in may still call back during it, and the
// library goes last because all of those calls run its code.
PluginHost::~PluginHost() {
    if (m_effect) {
        if (m_editorOpen)
            closeEditor();
        if (m_resumed)
            suspend();
        dispatch(vst2::effClose);
        registry().remove(m_effect);
    }
    if (m_library && !m_keepLoaded)
        dlclose(m_library);
}

// Needs m_effect, which is set in every host that start() returns.
vst2::intptr PluginHost::dispatch(vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr, float opt) {
    return m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
}

// Shared by the plain text queries. The buffer starts zeroed, so a plug-in that ignores the opcode
// yields an empty string, and its last byte is zeroed again in case the plug-in filled it all.
std::string PluginHost::text(vst2::int32 opcode, vst2::int32 index) {
    char buffer[kTextBuffer] = {};
    dispatch(opcode, index, 0, buffer, 0.0f);
    buffer[kTextBuffer - 1] = '\0';
    return boundedString(buffer, kTextBuffer - 1);
}

std::string PluginHost::effectName() {
    return text(vst2::effGetEffectName, 0);
}
std::string PluginHost::vendorString() {
    return text(vst2::effGetVendorString, 0);
}
std::string PluginHost::productString() {
    return text(vst2::effGetProductString, 0);
}
vst2::intptr PluginHost::vendorVersion() {
    return dispatch(vst2::effGetVendorVersion);
}
vst2::intptr PluginHost::vstVersion() {
    return dispatch(vst2::effGetVstVersion);
}
vst2::intptr PluginHost::category() {
    return dispatch(vst2::effGetPlugCategory);
}

// The plug-in gets a writable, terminated copy; a longer name is cut to fit kTextBuffer.
vst2::intptr PluginHost::canDo(const std::string& capability) {
    char buffer[kTextBuffer] = {};
    copyBounded(buffer, capability.c_str(), sizeof buffer);
    return dispatch(vst2::effCanDo, 0, 0, buffer, 0.0f);
}

// Hosts change the set-up only while the plug-in is suspended.
class PluginHost::SuspendScope {
public:
    // Remembers whether the plug-in was running, so a change made while it was suspended doesn't
    // start it.
    explicit SuspendScope(PluginHost& host) : m_host(host), m_wasResumed(host.m_resumed) {
        if (m_wasResumed)
            m_host.suspend();
    }
    // Runs after the caller's last dispatch, so the plug-in resumes with the new setting in place.
    ~SuspendScope() {
        if (m_wasResumed)
            m_host.resume();
    }

private:
    PluginHost& m_host;
    bool m_wasResumed;
};

void PluginHost::setSampleRate(double rate) {
    // Written as a negated test so that NaN, which fails every comparison, is refused too.
    if (!(rate > 0.0) || !std::isfinite(rate))
        return;
    SuspendScope scope(*this);
    // Stored before the plug-in is told, so if it asks the host for the rate during the call it
    // gets the new one.
    m_sampleRate = rate;
    m_transport.setSampleRate(rate);
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, float(rate));
}

void PluginHost::setBlockSize(int frames) {
    if (frames < 1 || frames > 65536)
        return;
    SuspendScope scope(*this);
    m_blockSize = frames;
    // Must precede the dispatch and any process() call, since the buffers are sized from
    // m_blockSize. This also clears whatever input() held, and earlier pointers from input() and
    // output() no longer hold.
    sizeBuffers();
    dispatch(vst2::effSetBlockSize, 0, frames);
}

// The most frames one process() call may take. With a block size of 512 and maxFrames of 4096 it
// is 4096; with maxFrames of 0 it is 512. The configured part is capped at 1048576.
int PluginHost::frameLimit() const {
    return std::max(m_blockSize.load(), std::min(m_config.maxFrames, 1 << 20));
}

void PluginHost::sizeBuffers() {
    // The guard frames lie behind the longest permitted block, so even a full block has samples
    // where an overrun shows.
    std::size_t length = std::size_t(frameLimit()) + kGuardFrames;
    m_inputs.assign(std::size_t(m_numInputs), std::vector<float>(length, 0.0f));
    m_outputs.assign(std::size_t(m_numOutputs), std::vector<float>(length, 0.0f));
    m_spare.assign(length, 0.0f);
    // At least one pointer each, so a plug-in that reads one more channel than it has finds silence.
    m_inputPtrs.assign(std::size_t(std::max(m_numInputs, 1)), m_spare.data());
    m_outputPtrs.assign(std::size_t(std::max(m_numOutputs, 1)), m_spare.data());
    for (int c = 0; c < m_numInputs; ++c)
        m_inputPtrs[std::size_t(c)] = m_inputs[std::size_t(c)].data();
    for (int c = 0; c < m_numOutputs; ++c)
        m_outputPtrs[std::size_t(c)] = m_outputs[std::size_t(c)].data();
    m_lastFrames = 0;
}

void PluginHost::resume() {
    dispatch(vst2::effMainsChanged, 0, 1);
    m_resumed = true;
}

void PluginHost::suspend() {
    dispatch(vst2::effMainsChanged, 0, 0);
    m_resumed = false;
}

// Only stores the event; it reaches the plug-in at the start of the next process() call that is
// accepted.
void PluginHost::queueMidi(const MidiMessage& message) {
    vst2::VstMidiEvent event{};
    event.type = vst2::kVstMidiType;
    event.byteSize = sizeof(vst2::VstMidiEvent);
    event.deltaFrames = message.deltaFrames;
    for (std::size_t i = 0; i < 3; ++i)
        event.midiData[i] = char(message.bytes[i]);
    m_queued.push_back(event);
}

// Builds the variable-length event list in m_eventBlock, whose word-sized elements give the
// alignment the pointers need. The pointers lead into m_queued, so that must not change until the
// block is done.
void PluginHost::sendQueuedEvents() {
    // The record's header is followed by one pointer per event.
    constexpr std::size_t headerWords = offsetof(vst2::VstEvents, events) / sizeof(std::uintptr_t);
    static_assert(offsetof(vst2::VstEvents, events) % sizeof(std::uintptr_t) == 0);
    // At least the declared size of the record, so that constructing it below stays in bounds with
    // a single event. With a 16-byte header and 8-byte pointers, five events need 2 + 5 = 7 words.
    std::size_t words = std::max(headerWords + m_queued.size(), sizeof(vst2::VstEvents) / sizeof(std::uintptr_t));
    m_eventBlock.assign(words, 0);
    auto* events = new (m_eventBlock.data()) vst2::VstEvents{};
    events->numEvents = vst2::int32(m_queued.size());
    vst2::VstEvent** list = reinterpret_cast<vst2::VstEvent**>(m_eventBlock.data() + headerWords);
    for (std::size_t i = 0; i < m_queued.size(); ++i)
        list[i] = reinterpret_cast<vst2::VstEvent*>(&m_queued[i]);
    // Opened after the block is built, so the host's own allocation above isn't counted.
    probe::PluginScope counting;
    dispatch(vst2::effProcessEvents, 0, 0, events, 0.0f);
}

// Runs one block from the samples already placed through input(). On a bad frame count or a
// missing processReplacing it returns false and leaves the queue, transport and outputs alone.
// Zero frames is allowed.
bool PluginHost::process(int frames) {
    if (frames < 0 || frames > frameLimit() || !m_effect->processReplacing)
        return false;
    for (auto& channel : m_outputs) {
        std::fill(channel.begin(), channel.begin() + frames, 0.0f);
        // Everything from the block's end to the buffer's end is marked, not just the guard
        // frames: with a limit of 512, a block of 100 is watched from sample 100 on.
        std::fill(channel.begin() + frames, channel.end(), kGuardValue);
    }
    {
        ProcessScope scope(this);
        // Set before the events go out, so that events the plug-in sends in reply to them are
        // recorded with this block's length as well.
        m_processingFrames.store(frames);
        if (!m_queued.empty())
            sendQueuedEvents();
        {
            probe::PluginScope counting;
            m_effect->processReplacing(m_effect, m_inputPtrs.data(), m_outputPtrs.data(), frames);
        }
        m_processingFrames.store(0);
    }
    bool overrun = false;
    for (auto& channel : m_outputs)
        overrun =
            overrun || std::any_of(channel.begin() + frames, channel.end(), [](float v) { return v != kGuardValue; });
    // Counts blocks, not channels or samples: several channels written too far in one call add
    // one.
    if (overrun)
        ++m_overruns;
    m_lastFrames = frames;
    m_transport.advance(frames);
    // Cleared only now because a plug-in may hold the event pointers from effProcessEvents until
    // processReplacing returns.
    m_queued.clear();
    // Stepped after the block, so events collected during it carry the number from before the
    // step.
    m_blocks.fetch_add(1);
    return true;
}

// The caller writes the next block's samples here. process() doesn't clear them, so old input is
// heard again unless it is overwritten.
float* PluginHost::input(int channel) {
    if (channel < 0 || channel >= m_numInputs)
        return nullptr;
    return m_inputs[std::size_t(channel)].data();
}

const float* PluginHost::output(int channel) const {
    if (channel < 0 || channel >= m_numOutputs)
        return nullptr;
    return m_outputs[std::size_t(channel)].data();
}

// The index is passed on unchecked; a plug-in without the function reads as 0.
float PluginHost::parameter(int index) {
    return m_effect->getParameter ? m_effect->getParameter(m_effect, index) : 0.0f;
}

void PluginHost::setParameter(int index, float value) {
    if (m_effect->setParameter)
        m_effect->setParameter(m_effect, index, value);
}

std::string PluginHost::paramName(int index) {
    return text(vst2::effGetParamName, index);
}
std::string PluginHost::paramLabel(int index) {
    return text(vst2::effGetParamLabel, index);
}
std::string PluginHost::paramDisplay(int index) {
    return text(vst2::effGetParamDisplay, index);
}
bool PluginHost::canBeAutomated(int index) {
    return dispatch(vst2::effCanBeAutomated, index) != 0;
}

vst2::intptr PluginHost::program() {
    return dispatch(vst2::effGetProgram);
}
void PluginHost::setProgram(int number) {
    dispatch(vst2::effSetProgram, 0, number);
}
std::string PluginHost::programName() {
    return text(vst2::effGetProgramName, 0);
}

void PluginHost::setProgramName(const std::string& name) {
    char buffer[kTextBuffer] = {};
    copyBounded(buffer, name.c_str(), sizeof buffer);
    dispatch(vst2::effSetProgramName, 0, 0, buffer, 0.0f);
}

// Unlike text(), this heeds the return value: zero means there is no such program, which differs
// from a program with an empty name.
std::optional<std::string> PluginHost::programNameIndexed(int index, int category) {
    char buffer[kTextBuffer] = {};
    if (!dispatch(vst2::effGetProgramNameIndexed, index, category, buffer, 0.0f))
        return std::nullopt;
    buffer[kTextBuffer - 1] = '\0';
    return boundedString(buffer, kTextBuffer - 1);
}

// Fetches the plug-in's state, one program when preset is true and the whole bank otherwise.
// Nothing comes back for an empty, missing or larger than kMaxChunk result.
std::optional<std::vector<std::uint8_t>> PluginHost::chunk(bool preset) {
    void* data = nullptr;
    vst2::intptr size = dispatch(vst2::effGetChunk, preset ? 1 : 0, 0, &data, 0.0f);
    if (size <= 0 || !data || std::size_t(size) > kMaxChunk)
        return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Copied at once because the memory belongs to the plug-in, which may reuse or free it later.
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

vst2::intptr PluginHost::setChunk(const std::vector<std::uint8_t>& data, bool preset) {
    // The plug-in gets its own copy: it may keep the pointer until the call returns and must not write back.
    std::vector<std::uint8_t> copy(data);
    return dispatch(vst2::effSetChunk, preset ? 1 : 0, vst2::intptr(copy.size()), copy.empty() ? nullptr : copy.data(),
                    0.0f);
}

std::optional<PinInfo> PluginHost::pin(vst2::int32 opcode, int index) {
    // Room behind the record keeps a plug-in's overlong label inside the host's memory.
    struct {
        vst2::VstPinProperties properties;
        char guard[kTextBuffer];
    } buffer{};
    if (!dispatch(opcode, index, 0, &buffer.properties, 0.0f))
        return std::nullopt;
    // The labels may fill their fields with no terminator, so both are read by field size.
    const vst2::VstPinProperties& p = buffer.properties;
    return PinInfo{boundedString(p.label, sizeof p.label), boundedString(p.shortLabel, sizeof p.shortLabel), p.flags,
                   p.arrangementType};
}

std::optional<PinInfo> PluginHost::inputPin(int index) {
    return pin(vst2::effGetInputProperties, index);
}
std::optional<PinInfo> PluginHost::outputPin(int index) {
    return pin(vst2::effGetOutputProperties, index);
}

// The plug-in points rect at a record of its own; the host returns a copy, or nothing when the
// pointer stays null.
std::optional<vst2::ERect> PluginHost::editorRect() {
    vst2::ERect* rect = nullptr;
    dispatch(vst2::effEditGetRect, 0, 0, &rect, 0.0f);
    if (!rect)
        return std::nullopt;
    return *rect;
}

bool PluginHost::openEditor(void* window) {
    // An editor that is already open keeps its first window; the new one is ignored.
    if (m_editorOpen)
        return true;
    m_editorOpen = dispatch(vst2::effEditOpen, 0, 0, window, 0.0f) != 0;
    return m_editorOpen;
}

void PluginHost::idleEditor() {
    if (m_editorOpen)
        dispatch(vst2::effEditIdle);
}

// Does nothing when no editor is open, so calling it twice sends one effEditClose.
void PluginHost::closeEditor() {
    if (!m_editorOpen)
        return;
    dispatch(vst2::effEditClose);
    m_editorOpen = false;
}

int PluginHost::timeRequests() const {
    return locked(m_timeRequests);
}
vst2::int32 PluginHost::lastTimeRequest() const {
    return locked(m_lastTimeRequest);
}
std::vector<ReceivedEvent> PluginHost::receivedEvents() const {
    return locked(m_received);
}

// Empties the list by swapping in a fresh one. The reserve happens before the lock so that a
// plug-in thread recording events waits only for the swap, and the new list again has its full
// capacity.
std::vector<ReceivedEvent> PluginHost::takeReceivedEvents() {
    std::vector<ReceivedEvent> events;
    events.reserve(m_config.eventCapacity);
    std::lock_guard lock(m_recordLock);
    events.swap(m_received);
    return events;
}

std::size_t PluginHost::droppedEvents() const {
    return locked(m_dropped);
}
std::vector<Automation> PluginHost::automation() const {
    return locked(m_automation);
}

void PluginHost::clearAutomation() {
    std::lock_guard lock(m_recordLock);
    m_automation.clear();
}

int PluginHost::beginEdits() const {
    return locked(m_beginEdits);
}
int PluginHost::endEdits() const {
    return locked(m_endEdits);
}
int PluginHost::displayUpdates() const {
    return locked(m_displayUpdates);
}
int PluginHost::ioChanges() const {
    return locked(m_ioChanges);
}
std::optional<WindowSize> PluginHost::requestedWindowSize() const {
    return locked(m_windowSize);
}

// Matches whole names with case: "sendVstEvent" is refused because it is one character shorter
// than "sendVstEvents".
bool PluginHost::hostCanDo(const char* capability) {
    static const char* const supported[] = {"sendVstEvents",    "sendVstMidiEvent",    "sendVstTimeInfo",
                                            "receiveVstEvents", "receiveVstMidiEvent", "sizeWindow"};
    if (!capability)
        return false;
    // A capability string longer than any known one needs no further reading.
    std::size_t length = strnlen(capability, kTextBuffer);
    for (const char* name : supported)
        if (length == std::strlen(name) && std::memcmp(capability, name, length) == 0)
            return true;
    return false;
}

void PluginHost::collectEvents(const void* ptr) {
    const auto* events = static_cast<const vst2::VstEvents*>(ptr);
    if (!events || events->numEvents <= 0)
        return;
    // True only on the thread running this host's block. Events sent from elsewhere at the same
    // moment are recorded with a blockFrames of 0.
    bool inProcess = t_processing == this;
    ReceivedEvent base;
    base.block = m_blocks.load();
    base.blockFrames = inProcess ? m_processingFrames.load() : 0;
    base.duringProcess = inProcess;
    const vst2::VstEvent* const* list = events->events;
    std::lock_guard lock(m_recordLock);
    // One number per call, taken under the lock, so events that came in the same list can be told
    // from those in the next, even if some were dropped.
    base.list = ++m_lists;
    for (vst2::int32 i = 0; i < events->numEvents; ++i) {
        const vst2::VstEvent* event = list[i];
        if (!event)
            continue;
        // When full, the earliest events are kept and later ones are only counted. Null entries
        // were skipped above and don't count as dropped.
        if (m_received.size() >= m_config.eventCapacity) {
            ++m_dropped;
            continue;
        }
        ReceivedEvent received = base;
        received.type = event->type;
        received.byteSize = event->byteSize;
        received.deltaFrames = event->deltaFrames;
        received.flags = event->flags;
        // Only MIDI events have these bytes; for other types the cast would read a different
        // record.
        if (event->type == vst2::kVstMidiType) {
            const auto* midi = reinterpret_cast<const vst2::VstMidiEvent*>(event);
            for (std::size_t b = 0; b < 4; ++b)
                received.midi[b] = std::uint8_t(midi->midiData[b]);
        }
        m_received.push_back(received);
    }
}

// Answers each request of the plug-in, on the calling thread. Unknown opcodes get 0, the usual
// reply for unsupported ones.
vst2::intptr PluginHost::callback(vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr, float opt) {
    using namespace vst2;
    switch (opcode) {
    case audioMasterAutomate: {
        std::lock_guard lock(m_recordLock);
        m_automation.push_back({index, opt});
        return 0;
    }
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetTime: {
        {
            // The lock covers just the record and is released before the transport is read.
            std::lock_guard lock(m_recordLock);
            ++m_timeRequests;
            m_lastTimeRequest = vst2::int32(value);
        }
        if (!m_timeInfoAvailable)
            return 0;
        m_transport.fill(t_timeInfo);
        // The record belongs to the calling thread and stays valid until that thread asks again.
        // The flags asked for are noted above but don't change what is filled in.
        return reinterpret_cast<intptr>(&t_timeInfo);
    }
    case audioMasterProcessEvents:
        collectEvents(ptr);
        return 1;
    case audioMasterIOChanged: {
        // The host keeps the pins it read when loading.
        std::lock_guard lock(m_recordLock);
        ++m_ioChanges;
        return 0;
    }
    case audioMasterSizeWindow: {
        std::lock_guard lock(m_recordLock);
        // By VST2 convention index is the width and value the height. Only the latest request is
        // kept, and no window is resized here.
        m_windowSize = WindowSize{index, int(value)};
        return 1;
    }
    case audioMasterGetSampleRate:
        // The fraction is lost: 22050.5 is answered as 22050.
        return intptr(m_sampleRate.load());
    case audioMasterGetBlockSize:
        return m_blockSize;
    case audioMasterGetCurrentProcessLevel:
        // Depends on the calling thread: an editor thread is told user level even while another
        // thread is processing.
        return t_processing == this ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    case audioMasterGetAutomationState:
        return 1; // off
    case audioMasterGetVendorString:
        copyBounded(ptr, vendor(), kVstMaxVendorStrLen);
        // A null pointer is left unwritten by copyBounded and answered with 0.
        return ptr ? 1 : 0;
    case audioMasterGetProductString:
        copyBounded(ptr, product(), kVstMaxProductStrLen);
        return ptr ? 1 : 0;
    case audioMasterGetVendorVersion:
        return kVendorVersion;
    case audioMasterCanDo:
        return hostCanDo(static_cast<const char*>(ptr)) ? 1 : 0;
    case audioMasterGetLanguage:
        return 1; // English
    case audioMasterWantMidi:
    case audioMasterWillReplaceOrAccumulate:
        return 1;
    case audioMasterUpdateDisplay: {
        std::lock_guard lock(m_recordLock);
        ++m_displayUpdates;
        return 1;
    }
    case audioMasterBeginEdit: {
        std::lock_guard lock(m_recordLock);
        ++m_beginEdits;
        return 1;
    }
    case audioMasterEndEdit: {
        std::lock_guard lock(m_recordLock);
        ++m_endEdits;
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace korvane::host
