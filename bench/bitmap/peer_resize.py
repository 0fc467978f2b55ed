#!/usr/bin/python3
# Times Pillow's resize of a raw RGBA image: prints one line of seconds per repetition.
# Arguments: raw file, width, height, target width, target height, filter (box or bilinear), repetitions.
import sys
import time

from PIL import Image

path, w, h, tw, th, name, reps = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6], int(sys.argv[7])
with open(path, "rb") as f:
    image = Image.frombytes("RGBA", (w, h), f.read())
resample = {"box": Image.BOX, "bilinear": Image.BILINEAR}[name]
for _ in range(reps):
    start = time.perf_counter()
    image.resize((tw, th), resample)
    print(time.perf_counter() - start)
