#!/usr/bin/env bash
# Photo library benchmark: our import and page against ImageMagick and libjpeg-turbo on the same files, same run.
#   bench/bench_photolibrary.sh <build dir with -DVEXILO_BENCH=ON> [work dir] [photos]
set -euo pipefail

build=${1:?build dir}
work=${2:-$(mktemp -d /tmp/vexilo-photobench.XXXXXX)}
count=${3:-500}
bench="$build/bench/bench_photolibrary"

need=()
command -v mogrify >/dev/null || need+=(imagemagick)
command -v djpeg >/dev/null || need+=(libjpeg-turbo-progs)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc -l; }

echo "cores: $(nproc); work folder: $work"
"$bench" generate "$work" "$count" 2>/dev/null

# Import: ours, then ImageMagick doing the same work (upright, halved, JPEG at quality 75, Qt's default).
"$bench" import "$work" 2>/dev/null
rm -rf "$work/magick" && mkdir -p "$work/magick"
t=$(seconds mogrify -path "$work/magick" -auto-orient -resize 50% -quality 75 "$work"/camera/*.JPG)
printf 'reference import, ImageMagick mogrify -auto-orient -resize 50%% -quality 75 (its default threads): %.2f s\n' "$t"

# Page of one time point of all stored photos: ours, then one process per file for each reference.
"$bench" show "$work" 2>/dev/null
stored=("$work"/patients/bench/image_align/2021-05-01/image_zoo/*.jpg)
t=$(seconds bash -c 'for f in "$@"; do djpeg -scale 1/8 "$f" >/dev/null; done' _ "${stored[@]}")
printf 'reference thumbnails, djpeg -scale 1/8, %d files: %.2f s\n' "${#stored[@]}" "$t"
rm -rf "$work/thumbs" && mkdir -p "$work/thumbs"
t=$(seconds bash -c 'out=$1; shift; for f in "$@"; do convert "$f" -thumbnail 200x150 "$out/$(basename "$f")"; done' _ "$work/thumbs" "${stored[@]}")
printf 'reference thumbnails, convert -thumbnail 200x150, %d files: %.2f s\n' "${#stored[@]}" "$t"
