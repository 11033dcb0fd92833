#!/usr/bin/python3
"""Test-only reader and writer of wallpaper archives.

An archive is an "AA01" entry stream inside a "pbz4" block stream whose
compressed blocks are chains of "bv41" / "bv4-" chunks ended by "bv4$".
This tool is an independent second implementation for cross-checking the
application's own reader and writer; it shares no code with them.

  archive_tool.py list ARCHIVE
      Prints a JSON description of the archive: block layout, entries with
      their fields in header order, and the size and SHA-256 of each blob.
      The stream is checked strictly; a fault exits with status 2.

  archive_tool.py create ARCHIVE RECIPE.json
      Writes an archive as the JSON recipe describes:
        {"blockSize": 1048576,          # bytes of data per block
         "blocks": "lz4",               # "lz4", "store" (all raw) or "alternate"
         "chunkSize": 65536,            # bytes of data per chunk
         "linked": false,               # let chunks match into earlier chunks
         "entries": [
           {"name": "a.png", "file": "/path"},             # PAT, TYP=F, DAT
           {"fields": [["PAT", "P", "b"], ["TYP", "1", 70],
                       ["DAT", "C", "/path"], ["FLG", "*"]]}]}
      A blob field's value is the path of its bytes; its size is written with
      the field's width letter.
"""

import hashlib
import json
import struct
import sys

import lz4.block

INT_WIDTHS = {"1": 1, "2": 2, "4": 4, "8": 8}
BLOB_WIDTHS = {"A": 2, "B": 4, "C": 8}
FIXED_WIDTHS = {"*": 0, "F": 4, "G": 20, "H": 32, "I": 48, "J": 64, "S": 8, "T": 12}
WINDOW = 65536


class Corrupt(Exception):
    pass


# ---------------------------------------------------------------- reading

def decode_block_payload(payload, raw_size):
    """Decodes one chunk chain; matches may reach into earlier chunks."""
    out = bytearray()
    kinds = []
    pos = 0
    while True:
        if len(payload) - pos < 4:
            raise Corrupt("chunk chain has no end marker")
        tag = payload[pos:pos + 4]
        if tag == b"bv4$":
            pos += 4
            kinds.append("end")
            break
        if tag == b"bv4-":
            (size,) = struct.unpack_from("<I", payload, pos + 4)
            pos += 8
            data = payload[pos:pos + size]
            if len(data) != size:
                raise Corrupt("stored chunk runs past the block")
            out += data
            pos += size
            kinds.append("stored")
        elif tag == b"bv41":
            decoded, encoded = struct.unpack_from("<II", payload, pos + 4)
            pos += 12
            data = payload[pos:pos + encoded]
            if len(data) != encoded:
                raise Corrupt("compressed chunk runs past the block")
            window = bytes(out[-WINDOW:])
            piece = lz4.block.decompress(data, uncompressed_size=decoded, dict=window)
            if len(piece) != decoded:
                raise Corrupt("chunk decodes to %d bytes, declared %d" % (len(piece), decoded))
            out += piece
            pos += encoded
            kinds.append("lz4")
        else:
            raise Corrupt("unknown chunk tag %r" % tag)
        if len(out) > raw_size:
            raise Corrupt("chunks exceed the block")
    if pos != len(payload):
        raise Corrupt("bytes after the chunk chain")
    if len(out) != raw_size:
        raise Corrupt("chunks hold %d bytes, block declares %d" % (len(out), raw_size))
    return bytes(out), kinds


def read_block_stream(blob):
    if blob[:4] != b"pbz4":
        raise Corrupt("no pbz4 magic")
    if len(blob) < 12:
        raise Corrupt("short stream header")
    (block_size,) = struct.unpack_from(">Q", blob, 4)
    pos = 12
    data = bytearray()
    blocks = []
    while pos < len(blob):
        if len(blob) - pos < 16:
            raise Corrupt("short block header")
        raw_size, payload_size = struct.unpack_from(">QQ", blob, pos)
        pos += 16
        payload = blob[pos:pos + payload_size]
        if len(payload) != payload_size:
            raise Corrupt("block payload runs past the end")
        pos += payload_size
        if raw_size > block_size or raw_size == 0:
            raise Corrupt("block of %d bytes in %d-byte blocks" % (raw_size, block_size))
        if payload_size == raw_size:
            data += payload
            blocks.append({"raw": raw_size, "payload": payload_size, "stored": True, "chunks": []})
        else:
            decoded, kinds = decode_block_payload(payload, raw_size)
            data += decoded
            blocks.append({"raw": raw_size, "payload": payload_size, "stored": False, "chunks": kinds})
    for block in blocks[:-1]:
        if block["raw"] != block_size:
            raise Corrupt("a block before the last is not full")
    return block_size, blocks, bytes(data)


def read_entries(data):
    entries = []
    pos = 0
    while pos < len(data):
        if len(data) - pos < 6:
            raise Corrupt("short entry header")
        magic = data[pos:pos + 4]
        if magic not in (b"AA01", b"YAA1"):
            raise Corrupt("entry without magic at %d" % pos)
        (size,) = struct.unpack_from("<H", data, pos + 4)
        if size < 6 or pos + size > len(data):
            raise Corrupt("bad header size %d" % size)
        end = pos + size
        cur = pos + 6
        fields = []
        blobs = []
        while cur < end:
            if end - cur < 4:
                raise Corrupt("field key runs past the header")
            key = data[cur:cur + 3].decode("latin-1")
            sub = chr(data[cur + 3])
            cur += 4
            if sub == "P":
                if end - cur < 2:
                    raise Corrupt("string length runs past the header")
                (n,) = struct.unpack_from("<H", data, cur)
                cur += 2
                if end - cur < n:
                    raise Corrupt("string runs past the header")
                value = data[cur:cur + n].decode("utf-8")
                cur += n
            elif sub in INT_WIDTHS or sub in BLOB_WIDTHS:
                width = INT_WIDTHS.get(sub) or BLOB_WIDTHS[sub]
                if end - cur < width:
                    raise Corrupt("field value runs past the header")
                value = int.from_bytes(data[cur:cur + width], "little")
                cur += width
                if sub in BLOB_WIDTHS:
                    blobs.append((key, value))
            elif sub in FIXED_WIDTHS:
                width = FIXED_WIDTHS[sub]
                if end - cur < width:
                    raise Corrupt("field value runs past the header")
                value = data[cur:cur + width].hex() if width else None
                cur += width
            else:
                raise Corrupt("unknown subtype %r" % sub)
            fields.append([key, sub, value])
        pos = end
        blob_info = {}
        for key, n in blobs:
            piece = data[pos:pos + n]
            if len(piece) != n:
                raise Corrupt("blob %s runs past the end" % key)
            blob_info[key] = {"size": n, "sha256": hashlib.sha256(piece).hexdigest()}
            pos += n
        entries.append({"fields": fields, "blobs": blob_info})
    return entries


def list_archive(path):
    with open(path, "rb") as f:
        blob = f.read()
    block_size, blocks, data = read_block_stream(blob)
    return {"blockSize": block_size, "blocks": blocks, "entries": read_entries(data)}


# ---------------------------------------------------------------- writing

def smallest_int(value):
    for sub, width in (("1", 1), ("2", 2), ("4", 4), ("8", 8)):
        if value < (1 << (8 * width)):
            return sub
    raise ValueError("integer too large")


def smallest_blob(value):
    for sub, width in (("A", 2), ("B", 4), ("C", 8)):
        if value < (1 << (8 * width)):
            return sub
    raise ValueError("blob too large")


def encode_entry(entry):
    if "fields" in entry:
        fields = entry["fields"]
    else:
        with open(entry["file"], "rb") as f:
            size = len(f.read())
        fields = [["PAT", "P", entry["name"]], ["TYP", "1", 70], ["DAT", smallest_blob(size), entry["file"]]]
    body = bytearray()
    blob_paths = []
    for field in fields:
        key, sub = field[0], field[1]
        value = field[2] if len(field) > 2 else None
        body += key.encode("latin-1") + sub.encode("latin-1")
        if sub == "P":
            text = value.encode("utf-8")
            body += struct.pack("<H", len(text)) + text
        elif sub in INT_WIDTHS:
            body += int(value).to_bytes(INT_WIDTHS[sub], "little")
        elif sub in BLOB_WIDTHS:
            with open(value, "rb") as f:
                payload = f.read()
            body += len(payload).to_bytes(BLOB_WIDTHS[sub], "little")
            blob_paths.append(payload)
        elif sub in FIXED_WIDTHS:
            body += bytes.fromhex(value or "").ljust(FIXED_WIDTHS[sub], b"\0")
        else:
            raise ValueError("unknown subtype " + sub)
    header = b"AA01" + struct.pack("<H", 6 + len(body)) + bytes(body)
    return header + b"".join(blob_paths)


def frame_block(raw, chunk_size, linked):
    out = bytearray()
    for start in range(0, len(raw), chunk_size):
        chunk = raw[start:start + chunk_size]
        if linked and start > 0:
            packed = lz4.block.compress(chunk, store_size=False, dict=raw[max(0, start - WINDOW):start])
        else:
            packed = lz4.block.compress(chunk, store_size=False)
        if len(packed) < len(chunk):
            out += b"bv41" + struct.pack("<II", len(chunk), len(packed)) + packed
        else:
            out += b"bv4-" + struct.pack("<I", len(chunk)) + chunk
    out += b"bv4$"
    return bytes(out)


def write_archive(path, recipe):
    block_size = recipe.get("blockSize", 1 << 20)
    mode = recipe.get("blocks", "lz4")
    chunk_size = recipe.get("chunkSize", 65536)
    linked = recipe.get("linked", False)
    data = b"".join(encode_entry(e) for e in recipe["entries"])
    out = bytearray(b"pbz4" + struct.pack(">Q", block_size))
    for index, start in enumerate(range(0, len(data), block_size)):
        raw = data[start:start + block_size]
        store = mode == "store" or (mode == "alternate" and index % 2 == 1)
        payload = raw
        if not store:
            framed = frame_block(raw, chunk_size, linked)
            if len(framed) < len(raw):
                payload = framed
        out += struct.pack(">QQ", len(raw), len(payload)) + payload
    with open(path, "wb") as f:
        f.write(out)


def main(argv):
    if len(argv) >= 3 and argv[1] == "list":
        try:
            print(json.dumps(list_archive(argv[2])))
        except (Corrupt, lz4.block.LZ4BlockError, UnicodeDecodeError) as error:
            print("corrupt archive: %s" % error, file=sys.stderr)
            return 2
        return 0
    if len(argv) >= 4 and argv[1] == "create":
        with open(argv[3]) as f:
            write_archive(argv[2], json.load(f))
        return 0
    print(__doc__, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
