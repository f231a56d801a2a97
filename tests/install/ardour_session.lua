-- Run by the Ardour tests in Ardour's headless Lua interpreter.
--   first PLUGIN                   starts the engine once, so that Ardour records the new file
--   play PLUGIN FOLDER SECONDS     plays the cached plug-in on a MIDI track and reads its meter
--   bank PLUGIN FOLDER LABEL I=V.. loads the preset LABEL (a bank file as a chunk preset) and reads
--                                  every parameter back: Ardour's control against the plug-in's value,
--                                  and the listed ones against the values the bank holds
--   save PLUGIN FOLDER             saves the session with the track, for Ardour's GUI to open; prints
--                                  the ids of the track and of the plug-in
local mode, plugin, folder, seconds = arg[1], arg[2], arg[3], tonumber(arg[4])
local silent_db = -40

local function check(ok, message)
    if not ok then
        error(message, 0)
    end
end

check(AudioEngine:set_backend("None (Dummy)", "", ""), "no \"None (Dummy)\" audio backend")
check(AudioEngine:start(false) == 0, "the audio engine did not start")
if mode == "first" then
    AudioEngine:stop(false)
    return
end

local info
for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.path == plugin then
        info = p
    end
end
check(info, "Ardour does not list " .. plugin)
print(string.format("listed: \"%s\" by \"%s\", %s, audio %d in %d out, MIDI %d in %d out", info.name, info.creator,
    info:is_instrument() and "instrument" or "effect", info.n_inputs:n_audio(), info.n_outputs:n_audio(),
    info.n_inputs:n_midi(), info.n_outputs:n_midi()))
check(info.name == "Korvane" and info.creator == "Mirrowdale" and info:is_instrument(), "not the instrument Korvane by Mirrowdale")
check(info.n_inputs:n_midi() == 1 and info.n_outputs:n_midi() == 1 and info.n_outputs:n_audio() == 2,
    "not stereo with MIDI in and out")

local session = create_session(folder, "korvane", 48000)
check(session, "no session in " .. folder)
local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local stereo = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
local tracks = session:new_midi_track(midi, stereo, false, info, nil, nil, 1, "Korvane",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
check(tracks:size() == 1, "no MIDI track")
local track = tracks:front()
check(not track:nth_plugin(0):isnil() and track:nth_plugin(0):display_name() == "Korvane", "Korvane is not on the track")

if mode == "save" then
    check(session:save_state("", false, false, false, false, false) == 0, "the session was not saved")
    print(string.format("ids: route %s plug-in %s", track:to_stateful():id():to_s(),
        track:nth_plugin(0):to_stateful():id():to_s()))
    close_session()
    return
end

if mode == "bank" then
    local insert = track:nth_plugin(0):to_insert()
    local korvane = insert:plugin(0)
    local label = arg[4]
    local preset = korvane:preset_by_label(label)
    check(preset and preset.uri ~= "", "no preset " .. label)
    -- Ardour's own record first moves away from what the bank holds.
    for i = 0, korvane:parameter_count() - 1 do
        ARDOUR.LuaAPI.set_processor_param(track:nth_plugin(0), i, 0.5)
    end
    check(korvane:load_preset(preset), "Ardour did not load " .. label)
    ARDOUR.LuaAPI.usleep(200000)
    local wanted = {}
    for k = 5, #arg do
        local i, v = arg[k]:match("^(%d+)=(.+)$")
        wanted[tonumber(i)] = tonumber(v)
    end
    local wrong = 0
    for i = 0, korvane:parameter_count() - 1 do
        local ok
        local control = insert:to_automatable():automation_control(
            Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, i), false)
        local recorded, value = control:get_value(), ARDOUR.LuaAPI.get_plugin_insert_param(insert, i, ok)
        local bad = math.abs(recorded - value) > 1e-6 or (wanted[i] and math.abs(value - wanted[i]) > 1e-6)
        print(string.format("parameter %d: Ardour %.6f, plug-in %.6f%s%s", i, recorded, value,
            wanted[i] and string.format(", bank %.6f", wanted[i]) or "", bad and "  WRONG" or ""))
        if bad then
            wrong = wrong + 1
        end
    end
    close_session()
    check(wrong == 0, wrong .. " parameters wrong")
    print("read back")
    return
end

-- The meter counts the MIDI channel first, then the two audio channels.
local meter = track:peak_meter()
local first = meter:input_streams():n_midi()
local function peaks()
    return meter:meter_level(first, ARDOUR.MeterType.MeterMaxPeak),
        meter:meter_level(first + 1, ARDOUR.MeterType.MeterMaxPeak)
end

-- Host sync plays only while the transport rolls.
ARDOUR.LuaAPI.usleep(500000)
local left, right = peaks()
print(string.format("stopped: peaks %.1f and %.1f dBFS", left, right))
check(left <= silent_db and right <= silent_db, "sound before the transport rolled")

session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(math.floor(seconds * 1000000))
local rolling, position, rate = session:transport_rolling(), session:transport_sample(), session:nominal_sample_rate()
left, right = peaks()
print(string.format("rolled %.2f s: peaks %.1f and %.1f dBFS", position / rate, left, right))
check(rolling and position >= rate, "the transport did not roll")
check(left > silent_db and right > silent_db, "a channel stayed below " .. silent_db .. " dBFS")

session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
close_session()
print("played")
