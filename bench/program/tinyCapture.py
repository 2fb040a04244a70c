#!/usr/bin/env python3
"""Writes a small scene capture (the layout sceneFile.h reads) for the replay
programs' wrong-side runs: a view of SIZE x SIZE pixels that no draw touches,
so its picture is the view's clear colour, shown over the window by one
composite quad. A replay that is right draws the same picture; one made wrong
must be refused.

Usage: tinyCapture.py OUT SIZE"""
import struct
import sys

out, size = sys.argv[1], int(sys.argv[2])
identity = [1.0 if i % 5 == 0 else 0.0 for i in range(16)]
data = bytearray(b"VSCENE2\0")
# width, height, linear, the program's drawn pixels, models, voxel objects
data += struct.pack("<6i", size, size, 0, 0, 0, 0)
data += struct.pack("<16f", *identity) + struct.pack("<16f", *identity)
# one RGBA8 texture (the composite's palette), 2 x 2
data += struct.pack("<i", 1) + struct.pack("<3i", 1, 2, 2) + bytes([255] * 16)
# three vertices and a triangle's indices, no draws: the buffers are not empty
data += struct.pack("<i", 3) + bytes(36 * 3)
data += struct.pack("<i", 3) + struct.pack("<3I", 0, 1, 2)
data += struct.pack("<i", 0)
# the view as the program left it: cleared to opaque black
data += struct.pack("<i", size * size * 4) + bytes([0, 0, 0, 255]) * (size * size)
# the window, its palette texture, and one quad showing the view over it
data += struct.pack("<3i", size, size, 0)
data += struct.pack("<i", 1)
data += struct.pack("<3i", -1, 0, 0) + bytes([255, 255, 255, 255])
data += struct.pack("<8f", 0, 0, size, size, 0, 0, 1, 1) + struct.pack("<4i", 0, 0, -1, -1)
with open(out, "wb") as f:
    f.write(data)
