# The race workload of bench/peer_ours.cpp, built the way a Godot developer would: every hamster a
# conveyor of vines whose leaves are Areas with sphere shapes, a mouth Area (a capsule along the
# conveyor) that is switched on for a bite's eating window, and for every hamster two detector Areas
# up-stream on the side lanes that make it lean into a lane when a leaf comes. The vines move towards
# the hamster at the level's speed and loop back, reshuffling their leaves.
#
# Arguments (after the engine's own): --hamsters=N --vines=N --leaves=N --frames=N --warmup=N
# --warmup-ms=N (the warm-up lasts that much wall time as well, as peer_ours's does)
# Prints the wall-clock time of its first frame, then the timed frames' wall time and the counts.
extends Spatial

# The game's layout (src/content/RaceLayout.h) and speeds (bench/support/RaceWorkload.h).
const LANE_OFFSET = 0.5
const MOUTH_HEIGHT = 0.5
const MOUTH_Z = 5.0
const STEM_LENGTH = 3.0
const POINTS_PER_SIDE = 8
const SPAWN_SPACING = 0.4
const CONVEYOR_OFFSET = -4.0
const LEAF_RADIUS = 0.2
const MOUTH_RADIUS = 0.12
const MOUTH_LENGTH = 0.5
const DETECTOR_RADIUS = 0.2
const DETECTOR_LEAD = 0.8
const OPPONENT_X = [-3.0, 3.0, 6.0]
const OPPONENT_SPACING = 3.0
const CONVEYOR_SPEED = 1.3 * 1.6
const DIFFICULTY = 0.6
# The bite: the lean takes half a second, the mouth is open from 0.15 s to 0.45 s into it, then the
# hamster goes back to the middle over another half second.
const LEAN_TIME = 0.5
const BITE_OPEN = 0.15
const BITE_CLOSE = 0.45

const LEAF_LAYER = 2
const EAT_LAYER = 4
const DETECTOR_LAYER = 8

var hamster_count = 4
var vines_per_conveyor = 8
var leaves_per_vine = 4
var timed_frames = 600
var warmup_frames = 600
var warmup_usec = 0
var warm_start_usec = 0
var timed_start_frame = -1

var rng = RandomNumberGenerator.new()
var spawn_points = []
var hamsters = []
var leaf_shapes = {}  # leaf Area -> its CollisionShape
var leaf_count = 0
var volume_count = 0
var frame = 0
var timed_start_usec = 0
var score_at_start = 0


class Hamster:
	var root
	var lane
	var mouth
	var vines = []         # Spatials
	var vine_leaves = []   # per vine: its leaf Areas
	var total_length = 0.0
	var busy = false
	var bite_time = 0.0
	var bite_side = 0.0
	var score = 0


func _ready():
	for arg in OS.get_cmdline_args():
		if arg.begins_with("--hamsters="):
			hamster_count = int(arg.split("=")[1])
		elif arg.begins_with("--vines="):
			vines_per_conveyor = int(arg.split("=")[1])
		elif arg.begins_with("--leaves="):
			leaves_per_vine = int(arg.split("=")[1])
		elif arg.begins_with("--frames="):
			timed_frames = int(arg.split("=")[1])
		elif arg.begins_with("--warmup="):
			warmup_frames = int(arg.split("=")[1])
		elif arg.begins_with("--warmup-ms="):
			warmup_usec = int(arg.split("=")[1]) * 1000
	rng.seed = 1
	var first = -0.5 * SPAWN_SPACING * (POINTS_PER_SIDE - 1)
	for i in range(POINTS_PER_SIDE):
		for side in [-1.0, 1.0]:
			spawn_points.append(Vector3(side * LANE_OFFSET, MOUTH_HEIGHT, first + SPAWN_SPACING * i))
	for h in range(hamster_count):
		var x = 0.0
		if h > 0:
			var o = h - 1
			x = OPPONENT_X[o] if o < 3 else OPPONENT_X[2] + OPPONENT_SPACING * (o - 2)
		hamsters.append(build_hamster(h, x))


func sphere_area(radius, layer, mask):
	var area = Area.new()
	area.collision_layer = layer
	area.collision_mask = mask
	var shape = CollisionShape.new()
	var sphere = SphereShape.new()
	sphere.radius = radius
	shape.shape = sphere
	area.add_child(shape)
	volume_count += 1
	return area


func build_hamster(index, x):
	var ham = Hamster.new()
	ham.root = Spatial.new()
	ham.root.translation = Vector3(x, 0, 0)
	add_child(ham.root)

	var conveyor = Spatial.new()
	ham.root.add_child(conveyor)
	var z = CONVEYOR_OFFSET
	for v in range(vines_per_conveyor):
		var vine = Spatial.new()
		z -= 2.0 * STEM_LENGTH
		vine.translation = Vector3(0, 0, z)
		conveyor.add_child(vine)
		var leaves = []
		for l in range(min(leaves_per_vine, spawn_points.size())):
			# Leaves only meet mouths and detectors, never each other.
			var leaf = sphere_area(LEAF_RADIUS, LEAF_LAYER, 0)
			leaf.monitoring = false
			vine.add_child(leaf)
			leaf_shapes[leaf] = leaf.get_child(0)
			leaves.append(leaf)
			leaf_count += 1
		ham.vines.append(vine)
		ham.vine_leaves.append(leaves)
		shuffle_leaves(leaves)
	ham.total_length = 2.0 * STEM_LENGTH * vines_per_conveyor

	var rig = Spatial.new()
	rig.translation = Vector3(0, 0, MOUTH_Z)
	ham.root.add_child(rig)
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
	var mouth_shape = CollisionShape.new()
	mouth_shape.shape = capsule
	ham.mouth.add_child(mouth_shape)
	volume_count += 1
	ham.lane.add_child(ham.mouth)
	ham.mouth.connect("area_entered", self, "_on_mouth_entered", [ham])

	for side in [-1.0, 1.0]:
		var detector = sphere_area(DETECTOR_RADIUS, DETECTOR_LAYER, LEAF_LAYER)
		detector.monitorable = false
		detector.translation = Vector3(side * LANE_OFFSET, MOUTH_HEIGHT, -DETECTOR_LEAD)
		rig.add_child(detector)
		detector.connect("area_entered", self, "_on_detector_entered", [ham, side])
	return ham


func shuffle_leaves(leaves):
	var free = spawn_points.duplicate()
	for leaf in leaves:
		var i = rng.randi_range(0, free.size() - 1)
		leaf.translation = free[i]
		free.remove(i)


func _on_detector_entered(area, ham, side):
	if ham.busy or leaf_shapes[area].disabled:
		return
	if rng.randf() >= DIFFICULTY:
		return
	ham.busy = true
	ham.bite_time = 0.0
	ham.bite_side = side


func _on_mouth_entered(area, ham):
	var shape = leaf_shapes[area]
	if shape.disabled:
		return
	shape.set_deferred("disabled", true)
	ham.score += 1


func _process(delta):
	if frame == 0:
		print("first_frame_unix_ms ", OS.get_system_time_msecs())
		warm_start_usec = OS.get_ticks_usec()
	if timed_start_frame < 0 and frame >= warmup_frames and OS.get_ticks_usec() - warm_start_usec >= warmup_usec:
		timed_start_frame = frame
		timed_start_usec = OS.get_ticks_usec()
		score_at_start = total_score()
	if timed_start_frame >= 0 and frame == timed_start_frame + timed_frames:
		var wall = (OS.get_ticks_usec() - timed_start_usec) / 1000000.0
		print("peer hamsters ", hamster_count, " vines ", vines_per_conveyor, " leaves ", leaf_count,
			" volumes ", volume_count, " frames ", timed_frames, " wall_s ", wall,
			" eaten ", total_score() - score_at_start)
		get_tree().quit()
		return
	frame += 1

	var step = delta * CONVEYOR_SPEED
	var loop_at = 3.0 * STEM_LENGTH
	for ham in hamsters:
		for v in range(ham.vines.size()):
			var vine = ham.vines[v]
			var t = vine.translation
			t.z += step
			if t.z >= loop_at:
				t.z -= ham.total_length
				var leaves = ham.vine_leaves[v]
				for leaf in leaves:
					leaf_shapes[leaf].disabled = false
				shuffle_leaves(leaves)
			vine.translation = t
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


func out_quad(t):
	t = clamp(t, 0.0, 1.0)
	return 1.0 - (1.0 - t) * (1.0 - t)


func total_score():
	var total = 0
	for ham in hamsters:
		total += ham.score
	return total
