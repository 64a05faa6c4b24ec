"""A YUV4MPEG2 clip of NTSC dot crawl at a known amplitude, written here from the facts of the signal:
the colour subcarrier left in the luma, 227.5 cycles per 858-sample line across, a quarter cycle back
each row, half a cycle each frame, on a still picture with flat areas, gradients, edges and texture,
and a little noise. 8-bit 4:2:0, grey chroma."""
import math
import random

WIDTH = 256
HEIGHT = 240


def picture(x, y):
    v = 110 + 40 * math.sin(x / 37.0) * math.cos(y / 23.0) + 0.1 * y
    if (x // 45) % 2 == 0 and y > 60:
        v += 30
    return v + 8 * math.sin(x * 0.9 + y * 0.4)


def write_dotty_clip(path, amplitude, frames=8, noise=0.3, seed=5):
    noise_source = random.Random(seed)
    still = [[picture(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    dots = [[[amplitude * math.cos(2 * math.pi * (227.5 / 858.0 * x - 0.25 * row + 0.5 * odd) + 0.3)
              for x in range(WIDTH)] for row in range(4)] for odd in range(2)]
    chroma = bytes([128]) * (2 * (WIDTH // 2) * (HEIGHT // 2))
    with open(path, "wb") as f:
        f.write(f"YUV4MPEG2 W{WIDTH} H{HEIGHT} F30000:1001 Ip A1:1 C420jpeg\n".encode())
        for n in range(frames):
            f.write(b"FRAME\n")
            luma = bytearray()
            for y in range(HEIGHT):
                pattern = dots[n % 2][y % 4]
                row = still[y]
                luma += bytes(min(255, max(0, round(row[x] + pattern[x] + noise_source.gauss(0, noise))))
                              for x in range(WIDTH))
            f.write(bytes(luma) + chroma)
