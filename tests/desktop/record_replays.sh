#!/bin/sh
# desktop.record.replays: the desktop game plays a script while recording it, and the recording
# replays on the headless device to the same profile. The script itself checks the balance and the
# level in the window; the recording must hold the player's taps and end with the same values, and
# the replay must hold every check the recording ends with, and do what the window's services did.
# usage: record_replays.sh VELMORA VELMORA_HEADLESS SCRIPT OUT_DIR
set -eu
velmora=$1 headless=$2 script=$3 out=$4
rm -rf "$out"
mkdir -p "$out/data"
# A profile folder of the test's own, whatever a scripted run leaves alone.
XDG_DATA_HOME="$out/data" "$velmora" --fast --silent --script "$script" --record "$out/session.scn"
for line in 'tap spinWheel/spinWheelBtn' 'tap DONGame/redBtn' 'tap gameOne/buttonCont/betOneBtn' 'key back' \
            'dialog NO' 'deactivate' 'activate' 'notify 1' 'ads dismiss' 'store soundStatus false' \
            'expect store.balance 1408' 'expect store.levelNumber 12'; do
  grep -qxF "$line" "$out/session.scn" || { echo "the recording lacks: $line"; exit 1; }
done
# What the window's services were asked for, as the headless device logs it.
cp "$out/session.scn" "$out/checked.scn"
cat >> "$out/checked.scn" <<'CHECKS'
expect log dialogs yesno EXIT?|Are you sure you want to exit?|YES|NO
expect log ads showInterstitial
expect log sound play wheelSpinSnd
expect nolog lifecycle exit
CHECKS
"$headless" "$out/checked.scn"
