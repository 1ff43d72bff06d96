-- Opens the host check's session (DULVANE_SESSION_DIR, DULVANE_SESSION_NAME) on the
-- Dummy back end at 48 kHz with 1024-sample buffers and exports its first
-- DULVANE_EXPORT_SECONDS seconds as a 32-bit float WAV named DULVANE_EXPORT_NAME into
-- DULVANE_EXPORT_DIR, with the check's own export preset (no normalising, no dither).
local dir = assert(os.getenv("DULVANE_SESSION_DIR"), "DULVANE_SESSION_DIR")
local name = assert(os.getenv("DULVANE_SESSION_NAME"), "DULVANE_SESSION_NAME")
local out_dir = assert(os.getenv("DULVANE_EXPORT_DIR"), "DULVANE_EXPORT_DIR")
local out_name = assert(os.getenv("DULVANE_EXPORT_NAME"), "DULVANE_EXPORT_NAME")
local seconds = tonumber(os.getenv("DULVANE_EXPORT_SECONDS") or "24")
local preset = "6b0d1a52-58b4-4d8e-9a3f-1f2c0e7d5a61"  -- export/dulvane-float-wav.preset

dofile("tools/checks/ardour/dummy-backend.lua")

local session = load_session(dir, name)
assert(session, "could not open the session " .. dir)
local export = session:simple_export()
export:set_name(out_name)
export:set_folder(out_dir)
export:set_range(0, math.floor(seconds * 48000))
assert(export:set_preset(preset), "the host does not know the export preset " .. preset)
assert(export:run_export(), "the export failed")
print("exported: " .. out_dir .. "/" .. out_name .. ".wav")
close_session()
quit()
