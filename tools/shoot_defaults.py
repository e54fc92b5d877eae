#!/usr/bin/env python3
"""Writes the shipped recoil data, DefaultData/ShootData_<g>.Shoot, g = 0..3.

Each gun is 30 bullets. A bullet is a left click and the pointer movement
that counters the gun's kick before the next shot: the guns climb upward
and drift sideways, so the movement pulls down (vertical event action "up")
and against the drift (horizontal action "down" = left, "up" = right). The
bullet delay is the fire interval less the 10 ms click and the 5 ms
horizontal move.

The files are written in the program's own JSON layout (3-space indent,
CR LF line ends, one extra line break at the end), so a reset copies the
same bytes the program would write.

    tools/shoot_defaults.py            rewrite the four files
    tools/shoot_defaults.py --check    exit 1 when a file is not up to date
"""
import pathlib
import sys

OUT = pathlib.Path(__file__).resolve().parent.parent / "DefaultData"
BULLETS = 30


def pattern(sideways, pull, interval_ms):
    """30 bullets of (dx, dy, delay): dx < 0 pulls left, dy > 0 pulls down."""
    assert len(sideways) == BULLETS and len(pull) == BULLETS
    return [(dx, dy, interval_ms - 15) for dx, dy in zip(sideways, pull)]


# Gun 0, assault rifle, 600 rounds a minute: a steep first climb, then the
# pattern swings right, left and right again.
GUN0 = pattern(
    [0, 0, 0, 0, 1, 1, 0, 0, -1, -3, -4, -4, -3, -3, -2, -1, 2, 4, 4, 5, 4, 3, 2, 1, -1, -2, -3, -2, -2, -1],
    [4, 6, 8, 9, 9, 9, 8, 8, 7, 6, 5, 5, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3],
    100)
# Gun 1, carbine, 750 rounds a minute: a softer climb, a drift to the right,
# then back to the left.
GUN1 = pattern(
    [0, 0, 0, 0, 0, 0, -1, -1, -2, -2, -2, -2, -1, -1, 0, 1, 2, 2, 2, 2, 1, 1, 0, 0, -1, -1, -1, -1, 0, 0],
    [3, 4, 5, 6, 6, 6, 5, 5, 5, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2],
    80)
# Gun 2, submachine gun, 900 rounds a minute: a small climb with a quick
# left and right shake.
GUN2 = pattern(
    [0, 0, 1, -1, 1, -1, 2, -2, 1, -1, 2, -2, 1, -1, 1, -1, 2, -2, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 0, 0],
    [2, 3, 3, 4, 4, 4, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2],
    67)
# Gun 3, light machine gun, 750 rounds a minute: a long steady climb that
# drifts further and further left.
GUN3 = pattern(
    [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3],
    [5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 5, 5, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4],
    80)
GUNS = [GUN0, GUN1, GUN2, GUN3]


def event(action, button, delay, kind):
    return [("Action", '"%s"' % action), ("Button", str(button)), ("Delay", str(delay)), ("Type", str(kind))]


def bullet_events(dx, dy, delay):
    x = "down" if dx < 0 else "up"  # down = left
    y = "up" if dy > 0 else "down"  # down = up
    return [
        event("down", 1, 10, 1),
        event("up", 1, 0, 1),
        event(x, abs(dx), 5, 4),
        event(y, abs(dy), delay, 5),
        event(x, 0, 0, 4),
        event(y, 0, 0, 5),
    ]


def document(gun):
    lines = ["{", '   "Events" : [']
    events = [e for b in gun for e in bullet_events(*b)]
    for i, members in enumerate(events):
        lines.append("      {")
        for j, (key, value) in enumerate(members):
            lines.append('         "%s" : %s%s' % (key, value, "," if j + 1 < len(members) else ""))
        lines.append("      }" + ("," if i + 1 < len(events) else ""))
    lines += ["   ]", "}", "", ""]
    return "\r\n".join(lines).encode("ascii")


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for g, gun in enumerate(GUNS):
        path = OUT / ("ShootData_%d.Shoot" % g)
        data = document(gun)
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(path.name)
        else:
            path.write_bytes(data)
    if stale:
        print("not up to date: " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
