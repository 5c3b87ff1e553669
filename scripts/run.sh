#!/usr/bin/env bash
# Installs what is missing, builds Tavlo and starts it on the generated sample sequence.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target tavlo tavlo-sample
exec build/src/tavlo build/sample/img0000.pgm
