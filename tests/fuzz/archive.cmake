# Clone archives: the manifest reader, and the import's check pass over an
# in-memory archive (it writes nothing).
mirrovane_fuzz(manifest fuzz_manifest.cpp)
mirrovane_fuzz(import_check fuzz_import_check.cpp)
