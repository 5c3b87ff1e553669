#!/usr/bin/env bash
# Installs what is missing, builds Tavlo and tavlo-cli and starts Tavlo on the generated sample
# sequence. Tavlo needs a graphical session; tavlo-cli (build/src/tavlo-cli) does not.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target tavlo tavlo-cli tavlo-sample
exec build/src/tavlo build/sample/img0000.pgm
