#!/usr/bin/env python3
"""Writes the small synthetic seed inputs of every fuzz target into
fuzz/corpus/<target>/. Run again after changing it; the outputs are kept in
the repository. Inputs the fuzzers found are kept beside them by hand, named
after what they exposed."""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')

def put(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode('latin-1')
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)

def u32(*v):
    return struct.pack('<%dI' % len(v), *v)

# ---- title image: header, two sections, a TLS directory, an import table ----
def xbe(thunk_va=0x12010, count=2, tls=True):
    base = 0x10000
    img = bytearray(0x1400)
    img[0:4] = b'XBEH'
    struct.pack_into('<IIII', img, 0x104, base, 0x1000, 0x1000, 0)
    struct.pack_into('<II', img, 0x118, base + 0x180, count)         # certificate, section count
    struct.pack_into('<II', img, 0x120, base + 0x200, 0)             # section headers
    struct.pack_into('<II', img, 0x128, 0x11000 ^ 0xA8FC57AB, 0x12000 if tls else 0)
    struct.pack_into('<I', img, 0x158, thunk_va ^ 0x5B6D40B6)
    img[0x180 + 0x0C:0x180 + 0x0C + 8] = 'Z2'.encode('utf-16-le') + b'\0' * 4
    names = [base + 0x300, base + 0x308]
    img[0x300:0x306] = b'.text\0'
    img[0x308:0x30E] = b'.data\0'
    secs = [(4, 0x11000, 0x100, 0x1000, 0x100), (0, 0x12000, 0x200, 0x1100, 0x100)]
    for i, (flags, va, vsize, raw, rsize) in enumerate(secs[:count]):
        struct.pack_into('<IIIIII', img, 0x200 + 56 * i, flags, va, vsize, raw, rsize, names[i])
    img[0x1000:0x1004] = b'\xC3\x90\x90\x90'
    # .data: TLS directory (raw start, end, index address, callbacks, zero fill), imports.
    struct.pack_into('<IIIII', img, 0x1100, 0x12040, 0x12048, 0x12060, 0, 8)
    struct.pack_into('<IIII', img, 0x1110, 0x80000001, 0x80000000 | 156, 0x80000000 | 49, 0)
    return bytes(img)

put('xbe_image', 'plain.xbe', xbe())
put('xbe_image', 'no_tls.xbe', xbe(tls=False))
# An import table 8 bytes below the end of RAM: found empty, it once kept the
# full count and its rewrite ran past RAM.
put('xbe_image', 'table_at_ram_end.xbe', xbe(thunk_va=0x03FFFFF8))

# ---- disc image: root directory -> media/ -> Shaders/vs0000.xvu ----
def record(left, right, sector, size, attr, name):
    b = struct.pack('<HHIIBB', left, right, sector, size, attr, len(name)) + name
    return b + b'\xFF' * (-len(b) % 4)

def xiso():
    sec = 2048
    image = bytearray(sec * 5)
    root = record(0, 0, 2, sec, 0x10, b'media')
    root_right = record(0, 0, 4, 3346432, 0x20, b'default.xbe')
    root = record(0, len(root) // 4, 2, sec, 0x10, b'media') + root_right
    media = record(0, 0, 3, sec, 0x10, b'Shaders')
    shaders = record(0, 0, 4, 244, 0x20, b'vs0000.xvu')
    image[sec:sec + len(root)] = root
    image[2 * sec:2 * sec + len(media)] = media
    image[3 * sec:3 * sec + len(shaders)] = shaders
    for s in (1, 2, 3):
        tail = s * sec + 256
        image[tail:(s + 1) * sec] = b'\xFF' * (sec - 256)
    return u32(1, sec) + bytes(image)

put('xiso_walk', 'tree.bin', xiso())
put('xiso_walk', 'loop.bin', u32(1, 2048) + b'\0' * 2048 + record(0, 0, 1, 2048, 0x10, b'self'))

# ---- console paths: folder-name length, small buffer's capacity, path, links ----
for i, p in enumerate([
        'D:\\media\\Fonts\\Font.xpr',
        '\\Device\\Harddisk0\\Partition1\\UDATA\\4541000d\\save.dat',
        '\\Device\\CdRom0\\xbox\\AFS00.AFS',
        'T:\\..\\..\\Windows',
        'D:\\.\\. .\\...\\x',
        '\\Device\\Harddisk0\\Partition2',
        'E:\\UDATA\\x\nE\\Device\\Harddisk0\\Partition1\nF\\??\\E:\\',
        'relative\\file.txt',
        'D:\\CON',
        'U:\\saves\\LPT1.txt',
        'D:\\' + '.\\' * 120 + '..x']):
    put('console_paths', 'path%d.txt' % i, bytes([i * 23 % 256, (40 + i * 25) % 256]) + p.encode('latin-1'))

# ---- push buffers ----
def method(sub, mthd, count, ni=False):
    return (0x40000000 if ni else 0) | count << 18 | sub << 13 | mthd

pb = u32(method(0, 0x0100, 1), 0, method(1, 0x1D90, 2), 0xFF000000, 0x12345678,
         0x00001002,                      # call to 0x1000
         method(0, 0x1D94, 1, True), 0xF0, 0x00001041)  # jump to 0x1040
call = u32(method(2, 0x17FC, 1), 5, 0x00020000)  # return
# PUT words: steps forward from the loaded bytes; bit 30 gives an absolute PUT, bit 31 a resync.
put('pushbuf_range', 'methods.bin', u32(0x1000, 3, 0, 0x24, 0x40001010) + pb[:0x24] + call)
put('pushbuf_range', 'absolute.bin', u32(0x1000, 2, 0x40001000, 0x40001024) + pb[:0x24] + call)
put('pushbuf_dma', 'methods.bin', u32(0x1000, 4, 0, 0x24, 0xC0001000, 0x10) + pb[:0x24] + call)

# ---- trapped accesses ----
for i, insn in enumerate([b'\x89\x08', b'\x8B\x01', b'\x66\x89\x08', b'\x0F\xB6\x01', b'\x83\x38\x05',
                          b'\xC7\x00\x78\x56\x34\x12', b'\x48\x8B\x41\x08', b'\xF6\x04\x24\x01',
                          b'\x41\x88\x44\x24\x10', b'\x09\x88\x00\x01\x00\x00']):
    put('access_decoder', 'insn%d.bin' % i, u32(0x100) + struct.pack('<Q', 0x8000000180000001) + insn)

# ---- settings.ini ----
put('settings_ini', 'display.ini', '\x00[display]\r\nfullscreen=0\r\nresolution_scale=3\r\nsprite_filter=7\r\n'
    'vsync = -1\r\n\r\n[keys]\r\ndpad_up=87\r\ndpad_up_alt=300\r\n')
put('settings_ini', 'keys_only.ini', '\x21[Keys]\nstart=13\n[keys]\nstart=14\n; note\n[display\nvsync=0')

# ---- download tool ----
def utf16(s):
    return s.encode('utf-16-le')

put('download_headers', 'range.bin', b'\x00' + u32(100, 8192) + utf16('bytes 100-8191/8192'))
put('download_headers', 'etag.bin', b'\x01' + u32(4000, 2000) + utf16('"5e1f-abc"'))
put('download_headers', 'args.bin', b'\x02' + u32(0, 0) + utf16(
    '--url\0https://example.invalid/texture.bin\0--cache\0C:\\cache\0--bytes\0123\0--sha256\0' + 'a' * 64 +
    '\0--parent\0' + '42'))
put('download_headers', 'redirect_absolute.bin', b'\x03' + u32(300, 8080 << 16) + utf16('http://LocalHost:8080/pack/texture.bin?x=1#f'))
put('download_headers', 'redirect_path.bin', b'\x03' + u32(40, 1) + utf16('/texture.bin?try=2'))
put('download_headers', 'mutex.bin', b'\x04' + u32(40, 0) + utf16('ABCDEF0123'))
