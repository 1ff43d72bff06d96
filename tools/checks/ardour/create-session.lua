-- Makes the host check's session: one MIDI track whose instrument is the plug-in named
-- by DULVANE_PLUGIN (its name as the host lists it) of type DULVANE_PLUGIN_TYPE (LV2 or
-- VST3), on the Dummy back end at 48 kHz with 1024-sample buffers, saved as
-- DULVANE_SESSION_NAME in DULVANE_SESSION_DIR. The MIDI region is added afterwards
-- (session-midi.py place): the Lua tool cannot import a MIDI file.
local dir = assert(os.getenv("DULVANE_SESSION_DIR"), "DULVANE_SESSION_DIR")
local name = assert(os.getenv("DULVANE_SESSION_NAME"), "DULVANE_SESSION_NAME")
local wanted = assert(os.getenv("DULVANE_PLUGIN"), "DULVANE_PLUGIN")
local wanted_type = assert(os.getenv("DULVANE_PLUGIN_TYPE"), "DULVANE_PLUGIN_TYPE")

dofile("tools/checks/ardour/dummy-backend.lua")

local session = create_session(dir, name, 48000)
assert(session, "could not create the session in " .. dir)
-- The host lists its plug-ins once a session is open (before, the tool crashes).
local types = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }
local info = nil
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.name == wanted and p.type == types[wanted_type] then
    info = p
  end
end
assert(info, "the host lists no " .. wanted_type .. " plug-in named " .. wanted)
print("instrument: " .. info.name .. " (" .. wanted_type .. ", " .. info.unique_id .. ")")
-- A fresh description by its identifier: the listed one makes the new track's ports twice.
info = ARDOUR.LuaAPI.new_plugin_info(info.unique_id, types[wanted_type])
assert(not info:isnil(), "the host cannot describe the plug-in again")

local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local audio = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
local tracks = session:new_midi_track(midi, audio, true, info, nil, nil, 1, "Harpsichord",
                                      ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == 1, "no MIDI track")
for t in tracks:iter() do
  assert(not t:the_instrument():isnil(), "the track has no instrument")
  print("track: " .. t:name() .. " with " .. t:the_instrument():display_name())
  -- The host connects a new track's outputs to the master bus on a thread of its own,
  -- which a slowly starting instrument may keep from happening before the session is
  -- saved: the check connects them itself.
  local master = session:master_out():input()
  for c = 0, 1 do
    local port = t:output():audio(c)
    assert(not port:isnil(), "the track has no audio output " .. c)
    local to = master:audio(c):name()
    if not port:connected_to(to) then
      assert(t:output():connect(port, to, nil) == 0, "could not connect " .. port:name() .. " to " .. to)
    end
    print("output: " .. port:name() .. " -> " .. to)
  end
end
assert(session:save_state("", false, false, false, false, false) == 0, "could not save the session")
close_session()
quit()
