#!/usr/bin/env python3
"""Writes seed inputs for the image fuzz targets: OUTPUT/cue, OUTPUT/nrg,
OUTPUT/clonecd and OUTPUT/udif, a few small files each.
Usage: make_image_seeds.py OUTPUT_FOLDER"""
import base64
import os
import struct
import sys
import zlib

SHEETS = [
    'FILE "a.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n'
    '  TRACK 02 AUDIO\n    FLAGS DCP PRE\n    ISRC USRC17607839\n    INDEX 00 00:01:00\n    INDEX 01 00:01:50\n'
    '    INDEX 02 00:02:00\n',
    'CATALOG 0123456789012\nCDTEXTFILE t.cdt\nTITLE "Disc"\nFILE a.bin BINARY\n TRACK 01 AUDIO\n  PREGAP 00:00:10\n'
    '  INDEX 01 00:00:00\n  POSTGAP 00:00:05\nREM SESSION 02\n TRACK 02 MODE2/2352\n  INDEX 01 00:02:00\n',
    'FILE b.bin BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\nFILE s.wav WAVE\n TRACK 02 AUDIO\n  INDEX 00 00:00:00\n'
    '  INDEX 01 00:00:20\nFILE "a.bin" MOTOROLA\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n',
]


def bcd(n):
    return (n // 10) << 4 | n % 10


def nrg(v2, dao):
    # Two stored pregap sectors, 10 data sectors, 5 audio sectors: small
    # seeds keep the fuzzer fast.
    data = b"\0" * (2 * 2048) + bytes(range(256)) * (8 * 10) + b"\x22" * (2352 * 5)
    i1 = 2 * 2048
    e1 = i1 + 2048 * 10
    e2 = e1 + 2352 * 5
    chunks = b""
    if dao:
        points = [(0x41, 0, 0, -2), (0x41, 1, 0, -2), (0x41, 1, 1, 0), (0x01, 2, 0, 10), (0x01, 2, 1, 10), (0x01, 0xAA, 1, 15)]
        cue = b""
        for c, t, i, lba in points:
            if v2:
                cue += bytes([c, t if t == 0xAA else bcd(t), bcd(i), 0]) + struct.pack(">i", lba)
            else:
                f = lba + 150
                cue += bytes([c, t if t == 0xAA else bcd(t), bcd(i), 0, 0, bcd(f // 4500), bcd(f // 75 % 60), bcd(f % 75)])
        chunks += (b"CUEX" if v2 else b"CUES") + struct.pack(">I", len(cue)) + cue
        fmt = ">Q" if v2 else ">I"
        dao_ = b"1234567890123\0" + b"\0\0" + bytes([1, 2])
        dao_ += b"\0" * 12 + struct.pack(">H", 2048) + bytes([0, 0, 0, 1]) + b"".join(struct.pack(fmt, v) for v in (0, i1, e1))
        dao_ += b"USRC17607839" + struct.pack(">H", 2352) + bytes([7, 0, 0, 1]) + b"".join(struct.pack(fmt, v) for v in (e1, e1, e2))
        dao_ = struct.pack("<I", len(dao_) + 4) + dao_
        chunks += (b"DAOX" if v2 else b"DAOI") + struct.pack(">I", len(dao_)) + dao_
    else:
        etn = b""
        for off, ln, mode, lba in ((i1, e1 - i1, 0, 0), (e1, e2 - e1, 7, 160)):
            etn += struct.pack(">QQIIQ" if v2 else ">IIIII", off, ln, mode, lba, 0)
        chunks += (b"ETN2" if v2 else b"ETNF") + struct.pack(">I", len(etn)) + etn
    pack = bytes([0x80, 0, 0, 0]) + b"Seed title\0\0" + b"\0\0"
    chunks += b"CDTX" + struct.pack(">I", 18) + pack
    chunks += b"SINF" + struct.pack(">II", 4, 2) + b"END!" + struct.pack(">I", 0)
    foot = b"NER5" + struct.pack(">Q", len(data)) if v2 else b"NERO" + struct.pack(">I", len(data))
    return data + chunks + foot


CCD = (
    "[CloneCD]\nVersion=3\n[Disc]\nTocEntries=5\nSessions=1\nCATALOG=0123456789012\n[CDText]\nEntries=1\n"
    "Entry 0=80 00 00 00 53 65 65 64 00 00 00 00 00 00 00 00\n[Session 1]\nPreGapMode=1\n"
    "[Entry 0]\nSession=1\nPoint=0xa0\nADR=0x01\nControl=0x04\nPMin=1\nPSec=0\nPFrame=0\n"
    "[Entry 1]\nSession=1\nPoint=0xa1\nADR=0x01\nControl=0x00\nPMin=2\nPSec=0\nPFrame=0\n"
    "[Entry 2]\nSession=1\nPoint=0xa2\nADR=0x01\nControl=0x00\nPLBA=400\n"
    "[Entry 3]\nSession=1\nPoint=0x01\nADR=0x01\nControl=0x04\nPLBA=0\n"
    "[Entry 4]\nSession=1\nPoint=0x02\nADR=0x01\nControl=0x00\nPLBA=250\n"
    "[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nISRC=USRC17607839\nINDEX 0=200\nINDEX 1=250\nINDEX 2=300\n"
)


def dmg():
    disk = bytes(range(256)) * (2 * 64)  # 64 sectors of 512
    runs = [(0x80000005, 32), (1, 16), (0, 8), (2, 8)]
    fork = b""
    entries = []
    sector = 0
    for t, n in runs:
        part = disk[sector * 512:(sector + n) * 512]
        payload = zlib.compress(part) if t == 0x80000005 else part if t == 1 else b""
        entries.append(struct.pack(">IIQQQQ", t, 0, sector, n, len(fork), len(payload)))
        fork += payload
        sector += n
    entries.append(struct.pack(">IIQQQQ", 0xFFFFFFFF, 0, sector, 0, len(fork), 0))
    mish = b"mish" + struct.pack(">IQQQII", 1, 0, sector, 0, 0, 0) + b"\0" * (24 + 136) + struct.pack(">I", len(entries)) + b"".join(entries)
    xml = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>resource-fork</key><dict>"
           "<key>blkx</key><array><dict><key>Data</key><data>" + base64.b64encode(mish).decode() +
           "</data><key>Name</key><string>disk</string></dict></array></dict></dict></plist>\n").encode()
    koly = b"koly" + struct.pack(">III", 4, 512, 1) + struct.pack(">QQQQQ", 0, 0, len(fork), 0, 0) + struct.pack(">II", 1, 1)
    koly = koly.ljust(216, b"\0") + struct.pack(">QQ", len(fork), len(xml))
    koly = koly.ljust(488, b"\0") + struct.pack(">IQ", 1, sector)
    return fork + xml + koly.ljust(512, b"\0")


def main():
    out = sys.argv[1]
    for sub in ("cue", "nrg", "clonecd", "udif"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    for i, s in enumerate(SHEETS):
        open(os.path.join(out, "cue", f"sheet{i}.cue"), "w").write(s)
    for v2 in (True, False):
        for dao in (True, False):
            open(os.path.join(out, "nrg", f"{'ner5' if v2 else 'nero'}-{'dao' if dao else 'tao'}.nrg"), "wb").write(nrg(v2, dao))
    open(os.path.join(out, "clonecd", "two-tracks.ccd"), "w").write(CCD)
    open(os.path.join(out, "udif", "chunks.dmg"), "wb").write(dmg())


if __name__ == "__main__":
    main()
