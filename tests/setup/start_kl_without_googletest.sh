#!/usr/bin/env bash
# tools/start-kl on a machine without GoogleTest: in a private mount namespace GoogleTest's
# headers, CMake package and libraries are covered by empty ones, while the package record may
# still say it is installed. start-kl must configure without the tests and start kl. It runs on
# a small stand-in project (the real start-kl and setup-deps; a CMakeLists.txt that asks for
# GoogleTest as KL's does and whose kl_programs make a kl that says it started), so it takes
# seconds, not a build of KL; then the same with GoogleTest in view keeps the tests. Skips (77)
# where mount namespaces are not allowed.
# Usage: start_kl_without_googletest.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d /tmp/kl-start-kl-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

if ! unshare --mount --propagation private true 2>/dev/null; then
  echo "SKIPPED: this machine does not allow a private mount namespace (needs root)"
  exit 77
fi

mkdir -p "$scratch/tree/tools" "$scratch/empty"
cp "$source_dir/tools/start-kl" "$source_dir/tools/setup-deps" "$scratch/tree/tools/"
cat > "$scratch/tree/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(stand_in NONE)
option(KL_TESTS "Build the tests" ON)
if(KL_TESTS)
  enable_language(CXX)
  find_package(GTest REQUIRED)
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/kl
                   COMMAND printf '\#!/bin/sh\\necho "kl started, tests: %s"\\n' ${KL_TESTS} > kl
                   COMMAND chmod +x kl)
add_custom_target(kl_programs DEPENDS ${CMAKE_BINARY_DIR}/kl)
CMAKE

# Covers GoogleTest in this namespace only, then runs start-kl; prints what it printed.
# shellcheck disable=SC2016
output=$(unshare --mount --propagation private bash -c '
  empty=$1 tree=$2
  for d in /usr/include/gtest /usr/include/gmock /usr/src/googletest /usr/src/gtest \
           /usr/lib/*/cmake/GTest; do
    [ -d "$d" ] && mount --bind "$empty" "$d"
  done
  for f in /usr/lib/*/libgtest* /usr/lib/*/libgmock* /usr/lib/libgtest* /usr/lib/libgmock*; do
    [ -f "$f" ] && mount --bind /dev/null "$f"
  done
  "$tree/tools/start-kl" </dev/null 2>&1' hide "$scratch/empty" "$scratch/tree") || {
  echo "start-kl failed:"
  echo "$output"
  exit 1
}
echo "$output"
grep -q "tests: OFF" <<<"$output" || { echo "start-kl did not leave the tests out"; exit 1; }
grep -q "kl started, tests: OFF" <<<"$output" || { echo "kl did not start"; exit 1; }

# With GoogleTest there (as wherever this suite runs), the same start keeps the tests.
rm -rf "$scratch/tree/build"
output=$("$scratch/tree/tools/start-kl" </dev/null 2>&1) || { echo "$output"; exit 1; }
grep -q "kl started, tests: ON" <<<"$output" || { echo "$output"; echo "the tests were left out"; exit 1; }
