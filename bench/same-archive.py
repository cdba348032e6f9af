#!/usr/bin/env python3
"""Whether two clone archives are the same but for their timestamps: the same
entries in the same order, each with the same central-directory record and
the same local header and compressed bytes; the manifest, which carries the
export's time, is compared by its content with exportedAt taken out (and
sourceOs, whose difference is printed).
    same-archive.py A.zip B.zip"""
import json
import struct
import sys
import zipfile


def records(path):
    data = open(path, "rb").read()
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        manifest = json.loads(archive.read("manifest.json"))
    manifest.pop("exportedAt", None)
    entries = []
    for info in infos:
        offset = info.header_offset
        name_length, extra_length = struct.unpack("<HH", data[offset + 26:offset + 30])
        end = offset + 30 + name_length + extra_length + info.compress_size
        fields = (info.filename, info.flag_bits, info.compress_type, info.date_time, info.external_attr,
                  info.create_system, info.create_version, info.extract_version, info.extra, info.comment)
        if info.filename == "manifest.json":
            entries.append((fields, None))
        else:
            entries.append((fields + (info.CRC, info.compress_size, info.file_size), data[offset:end]))
    return manifest, entries


def main():
    first, second = records(sys.argv[1]), records(sys.argv[2])
    # Builds from before exports named their own system say another
    # sourceOs; that field alone is reported, not counted as a difference.
    systems = first[0].pop("sourceOs", None), second[0].pop("sourceOs", None)
    if systems[0] != systems[1]:
        print(f"manifests: sourceOs {systems[0]} and {systems[1]}")
    if first[0] != second[0]:
        print("manifests differ")
        return 1
    if len(first[1]) != len(second[1]):
        print(f"entry counts differ: {len(first[1])} and {len(second[1])}")
        return 1
    for (one, one_bytes), (other, other_bytes) in zip(first[1], second[1]):
        if one != other or one_bytes != other_bytes:
            print(f"entries differ: {one[0]} and {other[0]}")
            return 1
    print(f"archives: the same but for their timestamps ({len(first[1])} entries)")
    return 0


sys.exit(main())
