# The race workload of bench/peer_ours.cpp, built the way a Godot developer after speed would: one
# sphere resource shared by every leaf, the conveyors moved as a whole, the leaves as shapes of a few
# Areas rather than an Area each, and the eating and looking left to the physics server's overlap
# reports. Every hamster has a conveyor of vines carrying leaves and a mouth Area (a capsule along the
# conveyor) that monitors only during a bite's eating window; every opponent has two detector Areas
# up-stream on the side lanes that make it lean into a lane when a leaf comes, with the opponents'
# odds, and the player is a bot that watches the leaves coming. The vines move towards the hamster at
# the level's speed and loop back, their leaves back in play and reshuffled over the vine's points.
# An eaten leaf is taken out of play by a flag the reports are checked against, not by switching its
# shape off (which the physics server refuses while it reports).
#
# Arguments (after the engine's own):
#   --hamsters=N --vines=N --leaves=N   the size (hamsters, vines per conveyor, leaves per vine)
#   --frames=N                          timed frames, after
#   --warmup=N --warmup-ms=N            frames of moving conveyors lasting at least that wall time
#   --count-frames=N                    eaten is counted over the first N frames (default: warm-up
#                                       and timed frames), whatever the wall-clock warm-up took
#   --layout=leaf|vine|conveyor         one Area per leaf (children of their vine's node), one Area
#                                       per vine (its leaves its shapes), the vines children of a
#                                       conveyor node that moves; or one Area per conveyor (its leaves
#                                       its shapes) that moves. Bullet reports an Area's overlaps per
#                                       Area, not per shape, so with Bullet only "leaf" eats right.
# Prints the wall-clock time of its first frame, then the timed frames' wall time and the counts.
extends Spatial

# The game's layout and speeds, as the game's race scene and the workload's level have them.
const LANE_OFFSET = 0.5
const MOUTH_HEIGHT = 0.5
const MOUTH_Z = 5.0
const STEM_LENGTH = 3.0
const POINTS_PER_SIDE = 8
const SPAWN_SPACING = 0.4
const CONVEYOR_OFFSET = 5.5
const LEAF_RADIUS = 0.2
const MOUTH_RADIUS = 0.12
const MOUTH_LENGTH = 0.5
const DETECTOR_RADIUS = 0.2
const DETECTOR_LEAD = 0.8
const OPPONENT_X = [-3.0, 3.0, 6.0]
const OPPONENT_SPACING = 3.0
const CONVEYOR_SPEED = 1.3 * 1.6
const DIFFICULTY = 0.6
# The player is a bot, as ours is: no detectors, it looks at the leaves coming and bites as late as
# it can without losing one, towards the lane where the bite catches more. A leaf counts as caught if
# it comes this much inside the mouth's reach in the eating window (ours keeps the same slack).
const BOT_MARGIN = -0.04
const FRAME = 1.0 / 60.0
# The clock's part of the warm-up runs at most this many frames (five minutes of race), then waits out
# the rest without stepping, as peer_ours does.
const MAX_CLOCK_WARMUP_FRAMES = 5 * 60 * 60
# The bite: the lean takes half a second, the mouth is open from 0.15 s to 0.45 s into it, then the
# hamster goes back to the middle over another half second.
const LEAN_TIME = 0.5
const BITE_OPEN = 0.15
const BITE_CLOSE = 0.45

const LEAF_LAYER = 2
const EAT_LAYER = 4
const DETECTOR_LAYER = 8

# The arguments that take a count.
const NUMBERS = ["--hamsters", "--vines", "--leaves", "--frames", "--warmup", "--warmup-ms", "--count-frames"]

var hamster_count = 4
var vines_per_conveyor = 8
var leaves_per_vine = 4
var timed_frames = 600
var warmup_frames = 600
var warmup_usec = 0
var count_frames = -1
var layout = "vine"

var rng = RandomNumberGenerator.new()
var spawn_points = []
var leaf_sphere = SphereShape.new()
var hamsters = []
var leaf_count = 0
var volume_count = 0
var frame = 0
var warm_start_usec = 0
var timed_start_frame = -1
var timed_start_usec = 0
var timed_wall = -1.0
var eaten = -1
var eaten_player = -1
# Where a leaf must be along the conveyor (in the hamster's space) for a bite started now to catch
# it, and for one started a frame later: [lowest, highest].
var catch_now = [0.0, -1.0]
var catch_later = [0.0, -1.0]


class Hamster:
	var player = false
	var lane
	var mouth
	var conveyor           # the node that moves: a Spatial over the vines, or the one Area
	var vines = []         # per vine: its node (a Spatial or an Area), unless the conveyor is the Area
	var leaf_areas = []    # per leaf, vine by vine: its Area, in the per-leaf layout
	var index_of_area = {} # this conveyor's vine Areas' vines, or leaf Areas' leaves (vine × leaves + leaf)
	var vine_z = []        # each vine's place along the conveyor, in the conveyor's space
	var in_play = []       # per vine: a byte per leaf, 1 until eaten, back to 1 on the loop-back
	var points = []        # per vine: each leaf's spawn point (for the bot)
	var front = 0          # the vine nearest the mouth: the next to loop back
	var offset = 0.0       # how far the conveyor has moved
	var total_length = 0.0
	var busy = false
	var bite_time = 0.0
	var bite_side = 0.0
	var score = 0


func _ready():
	# Nothing here is drawn: where the run-time has a window, it draws no frames.
	VisualServer.render_loop_enabled = false
	for arg in OS.get_cmdline_args():
		var value = arg.split("=")
		if value.size() != 2:
			continue
		if value[0] in NUMBERS and not (value[1].is_valid_integer() and int(value[1]) >= 0):
			printerr("race.gd: ", value[0], " wants a whole number from 0, not ", value[1])
			get_tree().quit(2)
			return
		match value[0]:
			"--hamsters":
				hamster_count = int(value[1])
			"--vines":
				vines_per_conveyor = int(value[1])
			"--leaves":
				leaves_per_vine = int(value[1])
			"--frames":
				timed_frames = int(value[1])
			"--warmup":
				warmup_frames = int(value[1])
			"--warmup-ms":
				warmup_usec = int(value[1]) * 1000
			"--count-frames":
				count_frames = int(value[1])
			"--layout":
				layout = value[1]
	if not layout in ["leaf", "vine", "conveyor"]:
		printerr("race.gd: --layout is leaf, vine or conveyor, not ", layout)
		get_tree().quit(2)
		return
	if count_frames < 0:
		count_frames = warmup_frames + timed_frames
	leaf_sphere.radius = LEAF_RADIUS
	rng.seed = 1
	var first = -0.5 * SPAWN_SPACING * (POINTS_PER_SIDE - 1)
	for i in range(POINTS_PER_SIDE):
		for side in [-1.0, 1.0]:
			spawn_points.append(Vector3(side * LANE_OFFSET, MOUTH_HEIGHT, first + SPAWN_SPACING * i))
	leaves_per_vine = clamp(leaves_per_vine, 0, spawn_points.size())
	catch_now = catch_range(0)
	catch_later = catch_range(1)
	for h in range(hamster_count):
		var x = 0.0
		if h > 0:
			var o = h - 1
			x = OPPONENT_X[o] if o < 3 else OPPONENT_X[2] + OPPONENT_SPACING * (o - 2)
		hamsters.append(build_hamster(h, x))


func leaf_area():
	var area = Area.new()
	area.collision_layer = LEAF_LAYER
	area.collision_mask = 0
	# Leaves only meet mouths and detectors, never each other: they watch nothing themselves.
	area.monitoring = false
	volume_count += 1
	return area


func build_hamster(index, x):
	var ham = Hamster.new()
	ham.player = index == 0
	var root = Spatial.new()
	root.translation = Vector3(x, 0, 0)
	add_child(root)

	if layout == "conveyor":
		ham.conveyor = leaf_area()
	else:
		ham.conveyor = Spatial.new()
	root.add_child(ham.conveyor)
	var z = CONVEYOR_OFFSET
	for v in range(vines_per_conveyor):
		z -= 2.0 * STEM_LENGTH
		ham.vine_z.append(z)
		var bytes = PoolByteArray()
		bytes.resize(leaves_per_vine)
		ham.in_play.append(bytes)
		var at = PoolIntArray()
		at.resize(leaves_per_vine)
		ham.points.append(at)
		var area = ham.conveyor
		if layout != "conveyor":
			var vine = leaf_area() if layout == "vine" else Spatial.new()
			vine.translation = Vector3(0, 0, z)
			ham.conveyor.add_child(vine)
			ham.vines.append(vine)
			area = vine
			if layout == "vine":
				ham.index_of_area[vine] = v
		# Every leaf has the shared sphere. As shapes of one Area, one owner a leaf: a leaf's shape
		# index in its Area is its owner's id, so an overlap report names the leaf.
		for l in range(leaves_per_vine):
			if layout == "leaf":
				var leaf = leaf_area()
				leaf.shape_owner_add_shape(leaf.create_shape_owner(leaf), leaf_sphere)
				area.add_child(leaf)
				ham.index_of_area[leaf] = v * leaves_per_vine + l
				ham.leaf_areas.append(leaf)
			else:
				area.shape_owner_add_shape(area.create_shape_owner(area), leaf_sphere)
			leaf_count += 1
		shuffle(ham, v)
	ham.total_length = 2.0 * STEM_LENGTH * vines_per_conveyor

	var rig = Spatial.new()
	rig.translation = Vector3(0, 0, MOUTH_Z)
	root.add_child(rig)
	ham.lane = Spatial.new()
	rig.add_child(ham.lane)
	ham.mouth = Area.new()
	ham.mouth.collision_layer = EAT_LAYER
	ham.mouth.collision_mask = LEAF_LAYER
	ham.mouth.monitorable = false
	ham.mouth.monitoring = false
	ham.mouth.translation = Vector3(0, MOUTH_HEIGHT, 0)
	var capsule = CapsuleShape.new()
	capsule.radius = MOUTH_RADIUS
	capsule.height = MOUTH_LENGTH - 2.0 * MOUTH_RADIUS  # along z, caps not counted
	ham.mouth.shape_owner_add_shape(ham.mouth.create_shape_owner(ham.mouth), capsule)
	volume_count += 1
	ham.lane.add_child(ham.mouth)
	ham.mouth.connect("area_shape_entered", self, "_on_mouth_entered", [ham])

	var detector_sphere = SphereShape.new()
	detector_sphere.radius = DETECTOR_RADIUS
	for side in ([] if ham.player else [-1.0, 1.0]):
		var detector = Area.new()
		detector.collision_layer = DETECTOR_LAYER
		detector.collision_mask = LEAF_LAYER
		detector.monitorable = false
		detector.shape_owner_add_shape(detector.create_shape_owner(detector), detector_sphere)
		volume_count += 1
		detector.translation = Vector3(side * LANE_OFFSET, MOUTH_HEIGHT, -DETECTOR_LEAD)
		rig.add_child(detector)
		detector.connect("area_shape_entered", self, "_on_detector_entered", [ham, side])
	return ham


# Puts vine v's leaves on distinct points drawn at random, all of them in play.
func shuffle(ham, v):
	var free = spawn_points.duplicate()
	var bytes = ham.in_play[v]
	var at = ham.points[v]
	for l in range(leaves_per_vine):
		var i = rng.randi_range(0, free.size() - 1)
		at[l] = spawn_points.find(free[i])
		match layout:
			"leaf":
				ham.leaf_areas[v * leaves_per_vine + l].translation = free[i]
			"vine":
				ham.vines[v].shape_owner_set_transform(l, Transform(Basis(), free[i]))
			"conveyor":
				var along = free[i] + Vector3(0, 0, ham.vine_z[v])
				ham.conveyor.shape_owner_set_transform(v * leaves_per_vine + l, Transform(Basis(), along))
		free.remove(i)
		bytes[l] = 1
	ham.in_play[v] = bytes
	ham.points[v] = at


# The leaf of ham's conveyor an overlap report names, counted vine by vine; -1 for none of its own.
func leaf_of(ham, area, shape):
	match layout:
		"leaf":
			return ham.index_of_area.get(area, -1)
		"vine":
			var v = ham.index_of_area.get(area, -1)
			return -1 if v < 0 else v * leaves_per_vine + shape
	return shape if area == ham.conveyor else -1


# True if the leaf the report names is in play; eat takes it out of play.
func take(ham, area, shape, eat):
	if leaves_per_vine == 0:
		return false
	var leaf = leaf_of(ham, area, shape)
	if leaf < 0 or leaf >= leaves_per_vine * vines_per_conveyor:
		return false
	var v = leaf / leaves_per_vine
	var l = leaf % leaves_per_vine
	var bytes = ham.in_play[v]
	if bytes[l] == 0:
		return false
	if eat:
		bytes[l] = 0
		ham.in_play[v] = bytes
	return true


func _on_detector_entered(_area_id, area, area_shape, _self_shape, ham, side):
	if ham.busy or not take(ham, area, area_shape, false):
		return
	if rng.randf() >= DIFFICULTY:
		return
	ham.busy = true
	ham.bite_time = 0.0
	ham.bite_side = side


func _on_mouth_entered(_area_id, area, area_shape, _self_shape, ham):
	if take(ham, area, area_shape, true):
		ham.score += 1


func _process(delta):
	if frame == 0:
		print("first_frame_unix_ms ", OS.get_system_time_msecs())
		warm_start_usec = OS.get_ticks_usec()
	if frame == count_frames:
		eaten = total_score(false)
		eaten_player = total_score(true)
	if timed_start_frame < 0 and frame >= warmup_frames and (OS.get_ticks_usec() - warm_start_usec >= warmup_usec
			or frame >= warmup_frames + MAX_CLOCK_WARMUP_FRAMES):
		while OS.get_ticks_usec() - warm_start_usec < warmup_usec:
			pass
		timed_start_frame = frame
		timed_start_usec = OS.get_ticks_usec()
	if timed_start_frame >= 0 and timed_wall < 0.0 and frame == timed_start_frame + timed_frames:
		timed_wall = (OS.get_ticks_usec() - timed_start_usec) / 1000000.0
	if timed_wall >= 0.0 and frame >= count_frames:
		print("peer hamsters ", hamster_count, " vines ", vines_per_conveyor, " leaves ", leaf_count,
			" volumes ", volume_count, " frames ", timed_frames, " wall_s ", timed_wall,
			" eaten ", eaten, " eaten_player ", eaten_player, " count_frames ", count_frames)
		get_tree().quit()
		return
	frame += 1

	var step = delta * CONVEYOR_SPEED
	var loop_at = 3.0 * STEM_LENGTH
	for ham in hamsters:
		ham.offset += step
		ham.conveyor.translation = Vector3(0, 0, ham.offset)
		# The vine nearest the mouth is the only one that can have reached the loop-back.
		while vines_per_conveyor > 0 and ham.vine_z[ham.front] + ham.offset >= loop_at:
			var v = ham.front
			ham.vine_z[v] -= ham.total_length
			if layout != "conveyor":
				ham.vines[v].translation = Vector3(0, 0, ham.vine_z[v])
			shuffle(ham, v)
			ham.front = (v + 1) % vines_per_conveyor
		if ham.busy:
			ham.bite_time += delta
			var b = ham.bite_time
			# Out-quad eases, as the game's lane tweens: out to the lane until the eating window
			# closes, then back to the middle from wherever the lean had got to.
			var lean = 0.0
			if b < BITE_CLOSE:
				lean = out_quad(b / LEAN_TIME)
			else:
				lean = out_quad(BITE_CLOSE / LEAN_TIME) * (1.0 - out_quad((b - BITE_CLOSE) / LEAN_TIME))
			ham.lane.translation = Vector3(ham.bite_side * LANE_OFFSET * lean, 0, 0)
			var open = b >= BITE_OPEN and b < BITE_CLOSE
			if ham.mouth.monitoring != open:
				ham.mouth.monitoring = open
			if b >= BITE_CLOSE + LEAN_TIME:
				ham.busy = false
				ham.lane.translation = Vector3()
		elif ham.player:
			look(ham)


# Where along the conveyor a leaf on the lane a bite leans to must be now for the bite to catch it,
# the bite starting `delay` frames from now: the mouth opens at BITE_OPEN and shuts at BITE_CLOSE,
# leaning out as it goes, while the leaf comes on at the conveyor's speed. The frames' ranges overlap
# (a frame moves a leaf 0.035), so their union is one range.
func catch_range(delay):
	var reach = MOUTH_RADIUS + LEAF_RADIUS + BOT_MARGIN
	var half = 0.5 * MOUTH_LENGTH - MOUTH_RADIUS
	var lo = INF
	var hi = -INF
	for j in range(int(ceil(BITE_OPEN / FRAME)) + 1, int(ceil(BITE_CLOSE / FRAME))):
		var gap = LANE_OFFSET * (1.0 - out_quad(j * FRAME / LEAN_TIME))
		if gap >= reach:
			continue
		var along = half + sqrt(reach * reach - gap * gap)
		var moved = CONVEYOR_SPEED * FRAME * (j + delay)
		lo = min(lo, MOUTH_Z - along - moved)
		hi = max(hi, MOUTH_Z + along - moved)
	return [lo, hi]


# The player's bot: the two vines nearest the mouth are the only ones with leaves in reach.
func look(ham):
	if vines_per_conveyor == 0:
		return
	var caught = {-1.0: 0, 1.0: 0}
	var loses = {-1.0: false, 1.0: false}
	for k in range(min(2, vines_per_conveyor)):
		var v = (ham.front + k) % vines_per_conveyor
		var bytes = ham.in_play[v]
		var at = ham.points[v]
		var base = ham.vine_z[v] + ham.offset
		for l in range(leaves_per_vine):
			if bytes[l] == 0:
				continue
			var point = spawn_points[at[l]]
			var z = base + point.z
			if z < catch_now[0] or z > catch_now[1]:
				continue
			var side = sign(point.x)
			caught[side] += 1
			if z < catch_later[0] or z > catch_later[1]:
				loses[side] = true
	var pick = 0.0
	for side in [-1.0, 1.0]:
		if loses[side] and (pick == 0.0 or caught[side] > caught[pick]):
			pick = side
	if pick != 0.0:
		ham.busy = true
		ham.bite_time = 0.0
		ham.bite_side = pick


func out_quad(t):
	t = clamp(t, 0.0, 1.0)
	return 1.0 - (1.0 - t) * (1.0 - t)


func total_score(player_only):
	var total = 0
	for ham in hamsters:
		if ham.player or not player_only:
			total += ham.score
	return total
