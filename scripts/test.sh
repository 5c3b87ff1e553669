#!/usr/bin/env bash
# Installs what is missing, builds Tavlo and runs every test: the release build's tests and its
# Debian package, the same tests (windows included) under AddressSanitizer +
# UndefinedBehaviorSanitizer, the image-buffer and recovery tests under ThreadSanitizer, and the
# fuzz targets a minute each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== Release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

echo "== The Debian package: its files and the dependencies dpkg-shlibdeps found"
(cd build && cpack -G DEB)
deb=$(ls -t build/tavlo_*_amd64.deb | head -n 1)
dpkg-deb -c "$deb"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
# Debian's own checker: an error or a warning about the package fails the run.
lintian --fail-on error,warning "$deb"

echo "== Every test, windows included, with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVLO_SANITIZE=address,undefined \
    -DTAVLO_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 300

echo "== Image-buffer (with the real decoder on real files) and recovery-writer tests with ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DTAVLO_SANITIZE=thread \
    -DTAVLO_BUILD_GUI=OFF -DTAVLO_BUILD_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target tavlo_buffer_tests tavlo_annotation_tests
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 300 \
    -R '^(ImageBuffer|Cases/LoaderOrder|Cases/ByteBudget|Thumbnail|Recovery)'

echo "== Fuzzing the decoders, the video source and the annotation file reader, a minute each"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTAVLO_SANITIZE=address,undefined -DTAVLO_BUILD_FUZZ=ON -DTAVLO_BUILD_GUI=OFF \
    -DTAVLO_BUILD_BENCH=OFF -DTAVLO_BUILD_TESTS=OFF
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --output-on-failure -j2 -L fuzz
