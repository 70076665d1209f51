#!/usr/bin/env python3
"""Writes test_present_d3d11_images.h: the window upscalers' expected output
for the small synthetic frame of test_present_d3d11.cpp, computed in double
precision from the filters' definitions (Lanczos a = 3 clamped to the four
nearest texels, then contrast-adaptive sharpening of the 8-bit intermediate).
Run it after a change that is meant to alter the upscalers."""
import math
import os

SRC_W, SRC_H = 8, 6


def source(x, y):
    r = 0x20 if x < 4 else 0xE0  # a hard vertical edge
    g = (x * 255 // 7 + y * 255 // 5) // 2  # a smooth ramp
    b = 0xC0 if (x + y) & 1 else 0x40  # a checker
    return (r, g, b)


def unorm(v):
    v = min(max(v, 0.0), 1.0)
    return int(math.floor(v * 255.0 + 0.5))


def lanczos3(x):
    a = abs(x)
    if a < 1e-4:
        return 1.0
    if a >= 3.0:
        return 0.0
    px = math.pi * x
    return 3.0 * math.sin(px) * math.sin(px / 3.0) / (px * px)


def texel(img, w, h, x, y):
    return img[min(max(y, 0), h - 1)][min(max(x, 0), w - 1)]


def upscale(img, w, h, ow, oh):
    out = []
    for oy in range(oh):
        row = []
        for ox in range(ow):
            px = (ox + 0.5) / ow * w - 0.5
            py = (oy + 0.5) / oh * h - 0.5
            x0, y0 = math.floor(px), math.floor(py)
            fx, fy = px - x0, py - y0
            wx = [lanczos3(k - 2 - fx) for k in range(6)]
            wy = [lanczos3(k - 2 - fy) for k in range(6)]
            c = [0.0, 0.0, 0.0]
            for j in range(6):
                for i in range(6):
                    t = texel(img, w, h, x0 + i - 2, y0 + j - 2)
                    for ch in range(3):
                        c[ch] += wx[i] * wy[j] * t[ch]
            quad = [texel(img, w, h, x0 + dx, y0 + dy) for dx, dy in ((0, 0), (1, 0), (0, 1), (1, 1))]
            res = []
            for ch in range(3):
                v = c[ch] / (sum(wx) * sum(wy))
                lo = min(q[ch] for q in quad)
                hi = max(q[ch] for q in quad)
                res.append(min(max(v, lo), hi))
            row.append(tuple(res))
        out.append(row)
    return out


def sharpen(img, w, h):
    out = []
    for y in range(h):
        row = []
        for x in range(w):
            e = texel(img, w, h, x, y)
            b = texel(img, w, h, x, y - 1)
            d = texel(img, w, h, x - 1, y)
            f = texel(img, w, h, x + 1, y)
            hh = texel(img, w, h, x, y + 1)
            res = []
            for ch in range(3):
                vals = [e[ch], b[ch], d[ch], f[ch], hh[ch]]
                mn, mx = min(vals), max(vals)
                amp = math.sqrt(min(max(min(mn, 1.0 - mx) / max(mx, 1e-4), 0.0), 1.0))
                wgt = amp * (-1.0 / (8.0 + (5.0 - 8.0) * 0.6))
                v = (wgt * (b[ch] + d[ch] + f[ch] + hh[ch]) + e[ch]) / (1.0 + 4.0 * wgt)
                res.append(min(max(v, 0.0), 1.0))
            row.append(tuple(res))
        out.append(row)
    return out


def words(img):
    return [0xFF000000 | unorm(p[0]) << 16 | unorm(p[1]) << 8 | unorm(p[2]) for row in img for p in row]


def quantise(img):
    return [[tuple(unorm(c) / 255.0 for c in p) for p in row] for row in img]


def main():
    src = [[tuple(c / 255.0 for c in source(x, y)) for x in range(SRC_W)] for y in range(SRC_H)]
    lines = [
        "// The window upscalers' expected output for the 8 x 6 test frame,",
        "// 0xAARRGGBB, rows top first. Written by test_present_d3d11_images.py.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
    ]
    for n in (2, 3):
        ow, oh = SRC_W * n, SRC_H * n
        up = quantise(upscale(src, SRC_W, SRC_H, ow, oh))  # the intermediate is 8 bits a channel
        cas = sharpen(up, ow, oh)
        for name, img in (("lanczos", up), ("sharpened", cas)):
            w = words(img)
            lines.append(f"static const uint32_t PRESENT_UP_{n}X_{name.upper()}[{len(w)}] = {{")
            for i in range(0, len(w), 8):
                lines.append("    " + " ".join(f"0x{v:08X}," for v in w[i:i + 8]))
            lines.append("};")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "test_present_d3d11_images.h")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
