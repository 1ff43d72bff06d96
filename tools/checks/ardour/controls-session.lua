-- The controls check's session step (DULVANE_CONTROLS = "set" or "read"): opens the
-- session (DULVANE_SESSION_DIR, DULVANE_SESSION_NAME) on the Dummy back end and goes over
-- the instrument's control inputs as the host sees them.
--   set:  gives every control but the free-wheeling one a value other than its default (a
--         switch flipped, a choice its next label, a whole number three steps up, a
--         continuous value 37 % up its range), then saves the session;
--   read: changes nothing.
-- Either way it prints one line per control, read back from the host:
--   control|N|LABEL|VALUE|LOWER|UPPER|TOGGLED|ENUMERATION|INTEGER|LABEL=VALUE<tab>...
local dir = assert(os.getenv("DULVANE_SESSION_DIR"), "DULVANE_SESSION_DIR")
local name = assert(os.getenv("DULVANE_SESSION_NAME"), "DULVANE_SESSION_NAME")
local mode = assert(os.getenv("DULVANE_CONTROLS"), "DULVANE_CONTROLS")

dofile("tools/checks/ardour/dummy-backend.lua")

local session = load_session(dir, name)
assert(session, "could not open the session " .. dir)

local function sorted_points(pd)
  local points = {}
  for label, value in pairs(ARDOUR.LuaAPI.desc_scale_points(pd)) do
    points[#points + 1] = { label = label, value = value }
  end
  table.sort(points, function(a, b) return a.value < b.value end)
  return points
end

local function other_value(pd, value)
  if pd.toggled then
    return value > 0.5 * (pd.lower + pd.upper) and pd.lower or pd.upper
  end
  local points = sorted_points(pd)
  if pd.enumeration and #points > 0 then
    for i, p in ipairs(points) do
      if math.abs(p.value - value) < 1e-6 then
        return points[i % #points + 1].value
      end
    end
    return points[1].value
  end
  if pd.integer_step then
    local up = value + 3
    return up <= pd.upper and up or value - 3
  end
  local up = value + 0.37 * (pd.upper - pd.lower)
  return up <= pd.upper and up or value - 0.37 * (pd.upper - pd.lower)
end

local found = false
for t in session:get_tracks():iter() do
  local proc = t:the_instrument()
  if not proc:isnil() then
    found = true
    local plug = proc:to_insert():plugin(0)
    local n = 0
    for j = 0, plug:parameter_count() - 1 do
      if plug:parameter_is_control(j) then
        if plug:parameter_is_input(j) then
          local label = plug:parameter_label(j)
          local _, _, pd = ARDOUR.LuaAPI.plugin_automation(proc, n)
          if mode == "set" and label ~= "Free wheeling" then
            local value = ARDOUR.LuaAPI.get_processor_param(proc, n, true)
            assert(ARDOUR.LuaAPI.set_processor_param(proc, n, other_value(pd, value)),
                   "the host would not set " .. label)
          end
          local points = {}
          for _, p in ipairs(sorted_points(pd)) do
            points[#points + 1] = p.label .. "=" .. string.format("%g", p.value)
          end
          print(string.format("control|%d|%s|%.9g|%g|%g|%s|%s|%s|%s", n, label,
                              ARDOUR.LuaAPI.get_processor_param(proc, n, true), pd.lower, pd.upper,
                              tostring(pd.toggled), tostring(pd.enumeration),
                              tostring(pd.integer_step), table.concat(points, "\t")))
        end
        n = n + 1
      end
    end
  end
end
assert(found, "the session has no instrument")
if mode == "set" then
  assert(session:save_state("", false, false, false, false, false) == 0, "could not save the session")
end
close_session()
quit()
