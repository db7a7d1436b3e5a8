#!/bin/sh
# Rebuilds the EXIF fixtures of tst_exifinfo with ImageMagick and exiftool; the results are committed.
# Needs /usr/bin/convert, exiftool and python3. Run from anywhere: ./make_exif_fixtures.sh
set -eu

cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ET="exiftool -q -q -overwrite_original"

# A 16 x 16 JPEG with only a JFIF APP0 block.
/usr/bin/convert -size 16x16 xc:red -strip "$tmp/jfif.jpg"
# The same without JFIF, so that the EXIF block follows the start-of-image marker directly.
cp "$tmp/jfif.jpg" "$tmp/bare.jpg"
$ET -JFIF:all= "$tmp/bare.jpg"

full_exif() { # <file> <byte order>
    $ET -ExifByteOrder="$2" \
        "-DateTimeOriginal=2019:05:04 10:11:12" "-ModifyDate=2018:01:02 03:04:05" \
        "-CreateDate=2019:05:04 10:11:13" -SubSecTimeOriginal=42 \
        -Make=Vexilo -Model=Bench -Software=make_exif_fixtures -Orientation#=6 \
        -ExposureTime=0.008 -FNumber=2.8 -ISO=200 -FocalLength=35 -Flash#=25 \
        -ExifImageWidth=16 -ExifImageHeight=16 \
        "-GPSLatitude=30 15 36" -GPSLatitudeRef=S "-GPSLongitude=120 30 0" -GPSLongitudeRef=W \
        -GPSAltitude=12.5 -GPSAltitudeRef#=1 "$1"
    $ET -XMP:all= "$1"
}

cp "$tmp/bare.jpg" exif-le.jpg && full_exif exif-le.jpg II
cp "$tmp/bare.jpg" exif-be.jpg && full_exif exif-be.jpg MM

# DateTime (IFD0 ModifyDate) only, with an EXIF sub-IFD that has no DateTimeOriginal.
cp "$tmp/bare.jpg" datetime-only.jpg
$ET -ExifByteOrder=II "-ModifyDate=2018:01:02 03:04:05" -ExposureTime=0.01 datetime-only.jpg

# DateTimeOriginal texts exiftool refuses to write are patched in over a placeholder of equal length.
placeholder() { # <file>
    cp "$tmp/bare.jpg" "$1"
    $ET -ExifByteOrder=MM "-DateTimeOriginal=2011:11:11 11:11:11" "-ModifyDate=2018:01:02 03:04:05" "$1"
}
patch_text() { # <file> <python bytes literal of 19 bytes>
    python3 - "$1" "$2" <<'EOF'
import sys
path, literal = sys.argv[1], eval(sys.argv[2])
data = open(path, 'rb').read()
old = b'2011:11:11 11:11:11'
assert data.count(old) == 1 and len(literal) == len(old)
open(path, 'wb').write(data.replace(old, literal))
EOF
}
placeholder dto-hyphen.jpg && patch_text dto-hyphen.jpg "b'2019-05-04 10:11:12'"
placeholder dto-zero.jpg && patch_text dto-zero.jpg "b'0000:00:00 00:00:00'"
placeholder dto-blank.jpg && patch_text dto-blank.jpg "b' ' * 19"
placeholder dto-empty.jpg && patch_text dto-empty.jpg "b'\\0' * 19"

# JFIF APP0 first, then the EXIF APP1.
cp "$tmp/jfif.jpg" jfif-exif.jpg
$ET -ExifByteOrder=II "-DateTimeOriginal=2019:01:22 10:11:12" jfif-exif.jpg

# No EXIF at all.
cp "$tmp/jfif.jpg" no-exif.jpg

# An XMP APP1 block placed before the EXIF APP1 block.
cp "$tmp/bare.jpg" xmp-first.jpg
$ET -ExifByteOrder=II "-DateTimeOriginal=2019:05:04 10:11:12" -api Compact=NoPadding -XMP-dc:Title=first xmp-first.jpg
python3 - xmp-first.jpg <<'EOF'
import sys
path = sys.argv[1]
data = open(path, 'rb').read()
segments, pos = [], 2
while data[pos + 1] != 0xDA:
    length = int.from_bytes(data[pos + 2:pos + 4], 'big')
    segments.append(data[pos:pos + 2 + length])
    pos += 2 + length
exif = [s for s in segments if s[4:10] == b'Exif\0\0']
xmp = [s for s in segments if s[4:8] == b'http']
rest = [s for s in segments if s not in exif and s not in xmp]
assert len(exif) == 1 and len(xmp) == 1
open(path, 'wb').write(data[:2] + xmp[0] + exif[0] + b''.join(rest) + data[pos:])
EOF

# Bytes after the end-of-image marker.
cp exif-le.jpg trailing-bytes.jpg
printf 'trailing bytes after the picture\377\341\000\020' >> trailing-bytes.jpg

# Cut inside the picture data: no end-of-image marker.
size=$(wc -c < exif-le.jpg)
head -c $((size - 40)) exif-le.jpg > truncated.jpg

# Hand-mangled offsets, in the little-endian copy. corrupt-exif.jpg: the IFD0 offset is 0xFFFFFFFA, which
# wraps to the TIFF header itself in 32-bit arithmetic. gps-corrupt.jpg: the GPS IFD claims 0xFFFF entries.
python3 - exif-le.jpg <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
app1 = data.index(b'Exif\0\0')
tiff = app1 + 6
assert data[tiff:tiff + 2] == b'II'
ifd0 = struct.unpack_from('<I', data, tiff + 4)[0]

corrupt = bytearray(data)
struct.pack_into('<I', corrupt, tiff + 4, 0xFFFFFFFA)
open('corrupt-exif.jpg', 'wb').write(corrupt)

count = struct.unpack_from('<H', data, tiff + ifd0)[0]
gps = None
for i in range(count):
    tag, fmt, n, value = struct.unpack_from('<HHII', data, tiff + ifd0 + 2 + 12 * i)
    if tag == 0x8825:
        gps = value
assert gps is not None
gpsCorrupt = bytearray(data)
struct.pack_into('<H', gpsCorrupt, tiff + gps, 0xFFFF)
open('gps-corrupt.jpg', 'wb').write(gpsCorrupt)
EOF

# Other formats.
/usr/bin/convert -size 16x16 xc:blue -strip not-jpeg.png
/usr/bin/convert -size 16x16 xc:blue -strip not-jpeg.bmp

ls -l ./*.jpg ./*.png ./*.bmp
