#!/usr/bin/env python3
"""Turns image files into inputs of fuzz_volume_reader: the sector count,
then every sector that is not all zeros with its number (both 32-bit
little-endian).
Usage: make_seeds.py OUTPUT_FOLDER IMAGE..."""
import os
import struct
import sys


def convert(image_path):
    data = open(image_path, "rb").read()
    sectors = (len(data) + 2047) // 2048
    out = bytearray(struct.pack("<I", sectors))
    for s in range(sectors):
        chunk = data[s * 2048:(s + 1) * 2048].ljust(2048, b"\0")
        if any(chunk):
            out += struct.pack("<I", s) + chunk
    return bytes(out)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for image in sys.argv[2:]:
        name = os.path.basename(image) + ".seed"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(convert(image))


if __name__ == "__main__":
    main()
