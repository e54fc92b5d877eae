#!/usr/bin/env bash
# Sets up, builds and starts Vantoli. While no supported device is attached,
# the program starts with simulated devices (VANTOLI_SIMULATE).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target vantoli

# A supported device shows up as a hidraw node of one of these vendors.
real_device=0
for uevent in /sys/class/hidraw/*/device/uevent; do
  [ -r "$uevent" ] || continue
  if grep -qiE '^HID_ID=[0-9A-F]{4}:0000(320F|0C76):' "$uevent"; then
    real_device=1
    break
  fi
done
if [ "$real_device" = 0 ] && [ -z "${VANTOLI_SIMULATE:-}" ]; then
  export VANTOLI_SIMULATE="keyboard,mouse-receiver,mousepad,headset"
  echo "run: no device attached, simulating: $VANTOLI_SIMULATE"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting under Xvfb"
  exec xvfb-run -a -s "-screen 0 1280x800x24" build/bin/vantoli "$@"
fi
exec build/bin/vantoli "$@"
