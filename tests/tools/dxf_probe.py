"""Reads a DXF with ezdxf and prints what a CAM program would see, as JSON.

Usage: /usr/bin/python3 dxf_probe.py FILE

For every entity: its type, layer, closed flag, area (polylines with their bulge arcs) and
points sampled along it (vertices plus points along every arc), so that the caller can
compare the drawing with the openings it meant to write.
"""
import json
import math
import sys

import ezdxf


def bulge_arc(p, q, bulge, samples):
    """Points strictly inside the arc from p to q with the given bulge, and the area between
    the arc and its chord (signed: positive when the arc bulges to the left of p->q)."""
    (x0, y0), (x1, y1) = p, q
    chord = math.hypot(x1 - x0, y1 - y0)
    if chord == 0.0:
        return [], 0.0
    theta = 4.0 * math.atan(bulge)          # signed included angle
    r = chord / (2.0 * math.sin(abs(theta) / 2.0))
    # Centre: from the chord midpoint along the normal.
    mx, my = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    nx, ny = -(y1 - y0) / chord, (x1 - x0) / chord
    d = r * math.cos(abs(theta) / 2.0)     # negative for arcs of more than half a circle
    sign = 1.0 if bulge > 0 else -1.0      # counter-clockwise arcs turn about a centre on the left
    cx, cy = mx + sign * d * nx, my + sign * d * ny
    a0 = math.atan2(y0 - cy, x0 - cx)
    pts = [(cx + r * math.cos(a0 + theta * k / samples), cy + r * math.sin(a0 + theta * k / samples))
           for k in range(1, samples)]
    segment = 0.5 * r * r * (abs(theta) - math.sin(abs(theta)))
    return pts, math.copysign(segment, bulge)


def polyline(e):
    verts = [(v.dxf.location[0], v.dxf.location[1], v.dxf.get("bulge", 0.0)) for v in e.vertices]
    closed = e.is_closed
    pts, area = [], 0.0
    n = len(verts)
    for i, (x, y, b) in enumerate(verts):
        pts.append((x, y))
        if i + 1 < n or closed:
            x1, y1, _ = verts[(i + 1) % n]
            area += x * y1 - x1 * y
            if b:
                inner, seg = bulge_arc((x, y), (x1, y1), b, 16)
                pts.extend(inner)
                area += 2.0 * seg
    return {"type": "POLYLINE", "layer": e.dxf.layer, "closed": closed,
            "vertices": n, "bulges": sum(1 for v in verts if v[2]),
            "area": area / 2.0 if closed else 0.0, "points": pts}


def main():
    doc = ezdxf.readfile(sys.argv[1])
    auditor = doc.audit()
    out = {"version": doc.dxfversion, "errors": len(auditor.errors),
           "layers": [layer.dxf.name for layer in doc.layers], "entities": []}
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == "POLYLINE":
            out["entities"].append(polyline(e))
        elif kind == "CIRCLE":
            cx, cy = e.dxf.center[0], e.dxf.center[1]
            r = e.dxf.radius
            out["entities"].append({
                "type": "CIRCLE", "layer": e.dxf.layer, "closed": True, "area": math.pi * r * r,
                "points": [(cx + r * math.cos(2 * math.pi * k / 32), cy + r * math.sin(2 * math.pi * k / 32))
                           for k in range(32)]})
        elif kind == "TEXT":
            out["entities"].append({"type": "TEXT", "layer": e.dxf.layer, "text": e.dxf.text,
                                    "points": [tuple(e.dxf.insert)[:2]]})
        else:
            out["entities"].append({"type": kind, "layer": e.dxf.layer, "points": []})
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
