#!/usr/bin/env bash
# Regenerates the media fixtures of the probe tests with Debian's ffmpeg and
# mkvmerge (mkvtoolnix). The tests read the committed files and never run this.
# Each clip is a tiny test picture with a tone, one second or less, so every
# file stays a few KiB.
set -euo pipefail
out="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
pic() { echo -f lavfi -i "testsrc2=size=$1:rate=$2:duration=$3"; }
tone() { echo -f lavfi -i "sine=frequency=440:sample_rate=$1:duration=$2"; }
# Bit-exact output from run to run where the encoders allow it.
common=(-map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact)

# --- MP4, written by ffmpeg's own muxer ---------------------------------------
# 24 frames at 24000/1001 fps: 1001 ms of media, so the rule gives 23 fps.
ff $(pic 64x48 24000/1001 1.001) $(tone 16000 1) "${common[@]}" \
  -c:v libx264 -preset veryfast -crf 40 -c:a aac -b:a 16k -movflags +faststart "$out/h264_aac.mp4"
ff $(pic 64x48 25 0.4) $(tone 48000 0.4) "${common[@]}" \
  -c:v libx265 -preset ultrafast -x265-params log-level=none -c:a ac3 -b:a 64k -tag:v hev1 "$out/h265_ac3.mp4"
ff $(pic 64x48 25 0.4) $(tone 48000 0.4) "${common[@]}" \
  -c:v libvpx-vp9 -b:v 20k -c:a libopus -b:a 12k "$out/vp9_opus.mp4"
ff $(pic 64x48 25 0.4) $(tone 16000 0.4) "${common[@]}" \
  -c:v libaom-av1 -cpu-used 8 -crf 60 -c:a libmp3lame -b:a 16k "$out/av1_mp3.mp4"
# A text track beside the picture.
printf '1\n00:00:00,000 --> 00:00:00,400\nhello\n' >"$work/text.srt"
ff $(pic 64x48 25 0.4) -i "$work/text.srt" "${common[@]}" \
  -c:v libx264 -preset veryfast -crf 40 -c:s mov_text "$out/h264_text.mp4"
# Two audio tracks: the first one names the audio codec.
ff $(pic 64x48 25 0.4) $(tone 48000 0.4) $(tone 48000 0.4) -map 0 -map 1 -map 2 "${common[@]}" \
  -c:v libx264 -preset veryfast -crf 40 -c:a:0 aac -b:a:0 16k -c:a:1 eac3 -b:a:1 64k "$out/two_audio.mp4"
# Fragmented: an empty moov followed by moof/mdat pairs, one per key frame.
ff $(pic 64x48 25 1) $(tone 16000 1) "${common[@]}" -g 5 \
  -c:v libx264 -preset veryfast -crf 40 -c:a aac -b:a 16k \
  -movflags frag_keyframe+empty_moov+default_base_moof "$out/fragmented.mp4"
# The muxer's default layout: media data first, moov at the end.
ff $(pic 64x48 25 0.4) $(tone 16000 0.4) "${common[@]}" \
  -c:v libx264 -preset veryfast -crf 40 -c:a aac -b:a 16k "$out/moov_end.mp4"
# A 720-line picture so the resolution class and the AVC entry's size show.
ff $(pic 1280x720 25 0.2) "${common[@]}" -c:v libx264 -preset veryfast -crf 51 "$out/h264_720p.mov"

# --- Matroska and WebM, written by mkvmerge from raw streams ------------------
ff $(pic 64x48 25 0.4) "${common[@]}" -c:v libx264 -preset veryfast -crf 40 "$work/v.h264"
ff $(pic 64x48 25 0.4) "${common[@]}" -c:v libx265 -preset ultrafast -x265-params log-level=none "$work/v.hevc"
ff $(pic 64x48 25 0.4) "${common[@]}" -c:v libaom-av1 -cpu-used 8 -crf 60 "$work/v.ivf"
ff $(pic 64x48 25 0.4) "${common[@]}" -c:v libvpx-vp9 -b:v 20k "$work/vp9.webm"
ff $(pic 64x48 25 0.4) "${common[@]}" -c:v libvpx -b:v 20k "$work/vp8.webm"
ff $(tone 48000 0.4) "${common[@]}" -c:a ac3 -b:a 64k "$work/a.ac3"
ff $(tone 48000 0.4) "${common[@]}" -c:a eac3 -b:a 64k "$work/a.eac3"
ff $(tone 48000 0.4) "${common[@]}" -strict -2 -c:a dca -b:a 256k "$work/a.dts"
ff $(tone 16000 0.4) "${common[@]}" -c:a flac "$work/a.flac"
ff $(tone 48000 0.4) "${common[@]}" -c:a libopus -b:a 12k "$work/a.opus"
ff $(tone 16000 0.4) "${common[@]}" -c:a libvorbis -q:a 0 "$work/a.ogg"
ff $(tone 16000 0.4) "${common[@]}" -c:a libmp3lame -b:a 16k "$work/a.mp3"
ff $(tone 16000 0.4) "${common[@]}" -c:a aac -b:a 16k "$work/a.m4a"
ff $(tone 8000 0.2) "${common[@]}" -c:a pcm_s16le "$work/a.wav"

mkv() { mkvmerge --quiet --deterministic 1 --no-date --disable-track-statistics-tags -o "$@"; }
# Video, then AC-3 and DTS: the first audio track names the codec.
mkv "$out/h264_ac3_dts.mkv" "$work/v.h264" "$work/a.ac3" "$work/a.dts"
mkv "$out/h265_eac3.mkv" "$work/v.hevc" "$work/a.eac3"
mkv "$out/av1_flac.mkv" "$work/v.ivf" "$work/a.flac"
mkv "$out/h264_mp3_text.mkv" "$work/v.h264" "$work/a.mp3" "$work/text.srt"
# PCM first: an identifier outside the table is shown as stored.
mkv "$out/pcm_aac.mkv" "$work/a.wav" "$work/a.m4a"
mkv "$out/vp9_opus.webm" --webm "$work/vp9.webm" "$work/a.opus"
mkv "$out/vp8_vorbis.webm" --webm "$work/vp8.webm" "$work/a.ogg"

# --- Matroska written by ffmpeg to a pipe: unknown-size segment and clusters --
ff $(pic 64x48 25 0.4) $(tone 48000 0.4) "${common[@]}" \
  -c:v libx264 -preset veryfast -crf 40 -c:a libopus -b:a 12k -f matroska pipe:1 >"$out/streamed.mkv"
