#!/usr/bin/env bash
# Makes the sound files of the audio format tests in folder $1: short synthetic
# tones in each PCM format the title plays, and beside each (name.raw) sox's
# own decode of it as signed 16-bit little-endian interleaved samples.
set -euo pipefail
out=$1
mkdir -p "$out"
tone() { sox -q -n -r "$1" -c "$2" "${@:4}" "$out/$3" synth 0.6 sine 440 sine 660 vol 0.9; }
tone 22050 2 wave16_stereo.wav -b 16 -e signed-integer
tone 8000 1 wave8_mono.wav -b 8 -e unsigned-integer
tone 11025 2 wave8_stereo.wav -b 8 -e unsigned-integer
tone 16000 2 aiff16_stereo.aiff -b 16 -e signed-integer
tone 8000 1 aiff8_mono.aiff -b 8 -e signed-integer
tone 8000 1 au16_mono.au -b 16 -e signed-integer
tone 8000 2 au8_stereo.au -b 8 -e signed-integer
tone 8000 1 au_ulaw_mono.au -e mu-law
for f in "$out"/*.wav "$out"/*.aiff "$out"/*.au; do
  sox -q "$f" -t raw -e signed-integer -b 16 -L "$f.raw"
done
touch "$out/stamp"
