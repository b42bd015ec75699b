# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the benchmark scripts (sourced, from the project's root): a release build in
# $build, and the generated capture of $frames frames in it.

# release_build TARGET...: configures $build as a release build (the release preset for
# build/release) and builds the targets.
release_build() {
    if [ "$build" = build/release ]; then
        cmake --preset release >/dev/null
    else
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$build" --target "$@" >/dev/null
}

# generated_capture [DAYS]: the path of a binary KISS capture of $frames frames (fixed
# seed), made once with quendal-kissgen; with DAYS, every frame timed, spread over them.
generated_capture() {
    local capture=$build/benchmarks/capture-$frames${1:+-${1}d}.kiss
    [ -s "$capture" ] || "$build/benchmarks/quendal-kissgen" "$frames" "$capture" ${1:+"$1"}
    echo "$capture"
}
