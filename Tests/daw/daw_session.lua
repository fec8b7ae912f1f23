-- What the daw tests ask Ardour to do, run by ardour7-lua on its dummy
-- backend. The driver (daw_scenarios.py) sets these globals before this file
-- runs, and reads the lines that start with "@" as the scenario's results:
--   SCENARIO       "link", "automation" or "session"
--   MODE           for "automation": "Touch", "Write" or "Manual"
--   SESSION_DIR, SESSION_NAME
--   PLUGIN_NAME    the VST3 as Ardour lists it
-- Every wait is bounded; a scenario that cannot go on says why and stops.

local X, OBJECT_NUMBER, LAYER, OSC_ON = 0, 3, 4, 12

-- VST3 parameters are set and read normalised.
local function number_to_normalised (number) return (number - 1) / 127 end
local function normalised_to_number (value) return math.floor (value * 127 + 1.5) end
local function layer_to_normalised (layer) return (layer - 1) / 11 end
local function normalised_to_layer (value) return math.floor (value * 11 + 1.5) end

local function say (...)
	local words = { "@" }
	for _, word in ipairs ({ ... }) do words[#words + 1] = tostring (word) end
	print (table.concat (words, " "))
	io.stdout:flush ()
end

local function fail (reason)
	say ("failed", reason)
	os.exit (1)
end

local function wait_until (condition, seconds)
	local deadline = ARDOUR.LuaAPI.monotonic_time () + seconds * 1000000
	while not condition () do
		if ARDOUR.LuaAPI.monotonic_time () > deadline then return false end
		ARDOUR.LuaAPI.usleep (20000)
	end
	return true
end

local function param (insert, index)
	return (ARDOUR.LuaAPI.get_plugin_insert_param (insert, index, true))
end

local function set_param (insert, index, value)
	if not ARDOUR.LuaAPI.set_plugin_insert_param (insert, index, value) then
		fail ("cannot set parameter " .. index)
	end
end

local function control (insert, index)
	return insert:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), false)
end

local function start_engine ()
	if not AudioEngine:set_backend ("None (Dummy)", "", "") then fail ("no dummy backend") end
	if AudioEngine:start (false) ~= 0 then fail ("the engine does not start") end
end

-- The plug-in on each track, in track order.
local function inserts_of_session ()
	local inserts = {}
	for route in Session:get_routes ():iter () do
		local track = route:to_track ()
		if not track:isnil () then
			local insert = route:nth_plugin (0)
			if insert:isnil () then fail ("a track lost its plug-in") end
			inserts[#inserts + 1] = insert:to_insert ()
		end
	end
	return inserts
end

local function new_session_with_tracks (count)
	start_engine ()
	if not create_session (SESSION_DIR, SESSION_NAME, 48000) then fail ("no session") end
	-- Ardour takes a VST3 by name only once it has listed its plug-ins.
	ARDOUR.LuaAPI.list_plugins ()
	local tracks = Session:new_audio_track (2, 2, nil, count, "Track", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	if tracks:size () ~= count then fail ("tracks missing") end
	for track in tracks:iter () do
		local plugin = ARDOUR.LuaAPI.new_plugin (Session, PLUGIN_NAME, ARDOUR.PluginType.VST3, "")
		if plugin:isnil () then fail ("Ardour does not know the plug-in") end
		if track:add_processor_by_index (plugin, 0, nil, true) ~= 0 then fail ("the plug-in does not go on the track") end
	end
	return inserts_of_session ()
end

local function say_numbers (inserts, what)
	for i, insert in ipairs (inserts) do
		say (what, i, normalised_to_number (param (insert, OBJECT_NUMBER)), normalised_to_layer (param (insert, LAYER)), param (insert, OSC_ON))
	end
end

-- Three tracks, numbered 1 to 3; a change the host makes on track 2 goes to
-- the renderer; the renderer's report for object 1 moves track 1 only.
local function link ()
	local inserts = new_session_with_tracks (3)
	say ("ready")
	say_numbers (inserts, "track")
	set_param (inserts[2], X, 0.25)
	say ("host-change", 2, 0.25)
	wait_until (function () return math.abs (param (inserts[1], X) - 0.75) < 0.001 end, 10)
	-- Time for the link's tick to send track 2's change.
	ARDOUR.LuaAPI.usleep (1000000)
	for i, insert in ipairs (inserts) do say ("x", i, param (insert, X)) end
end

-- The renderer moves object 1 for three seconds while the transport rolls and
-- "x" is in the given automation mode.
local function automation ()
	local insert = new_session_with_tracks (1)[1]
	local modes = { Touch = ARDOUR.AutoState.Touch, Write = ARDOUR.AutoState.Write, Manual = ARDOUR.AutoState.Off }
	control (insert, X):set_automation_state (modes[MODE])
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	if not wait_until (function () return Session:transport_rolling () end, 10) then fail ("the transport does not roll") end
	say ("rolling")
	-- The renderer moves the object for 3 s; a second more lets the last move
	-- settle however late the peer's thread runs.
	ARDOUR.LuaAPI.usleep (4000000)
	say ("x", 1, param (insert, X))
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	if not wait_until (function () return not Session:transport_rolling () end, 10) then fail ("the transport does not stop") end
	local _, list = ARDOUR.LuaAPI.plugin_automation (insert, X)
	local values = {}
	for event in list:events ():iter () do values[#values + 1] = string.format ("%.4f", event.value) end
	say ("automation", table.unpack (values))
end

-- The session saved with track 1 on object 7, track 2 on layer 3 and track 3
-- with "osc on" off, closed and loaded again.
local function session ()
	local inserts = new_session_with_tracks (3)
	set_param (inserts[1], OBJECT_NUMBER, number_to_normalised (7))
	set_param (inserts[2], LAYER, layer_to_normalised (3))
	set_param (inserts[3], OSC_ON, 0)
	-- The host's changes reach the plug-in with the next blocks.
	ARDOUR.LuaAPI.usleep (1000000)
	say_numbers (inserts, "saved")
	if Session:save_state ("", false, false, false, false, false) ~= 0 then fail ("the session is not saved") end
	close_session ()
	if not load_session (SESSION_DIR, SESSION_NAME) then fail ("the session does not load") end
	say ("reloaded")
	say_numbers (inserts_of_session (), "restored")
	-- Time for the link to ask the renderer about the restored objects.
	ARDOUR.LuaAPI.usleep (3000000)
end

local scenarios = { link = link, automation = automation, session = session }
if not scenarios[SCENARIO] then fail ("no scenario " .. tostring (SCENARIO)) end
scenarios[SCENARIO] ()
close_session ()
say ("finished")
