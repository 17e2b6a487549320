#!/usr/bin/env bash
# One fuzz target as its CTest case (fuzz/CMakeLists.txt): every input of its corpus, then
# <passi> new inputs from the fixed <seme>, into the scratch folder <nuovi> (emptied first).
# The same inputs on every run of a tree: the fuzzer's choices follow the code each input
# reached, which also hangs on addresses (no address randomisation here), on Qt's hash
# order (seed 0) and on what the folders held when reread (not reread).
# On a failure it prints the one command that replays it: the target on the input it kept
# (<trovati><kind>-<hash>), with the environment of the case.
#   esegui.sh <nome> <passi> <seme> <trovati> <nuovi> <corpus> <programma> [opzioni...]
set -u
nome=$1 passi=$2 seme=$3 trovati=$4 nuovi=$5 corpus=$6 programma=$7
shift 7
echo "fuzz_$nome: $(ls "$corpus" | wc -l) ingressi del corpus, poi $passi nuovi dal seme $seme"
rm -rf "$nuovi" && mkdir -p "$nuovi" || exit 1
segno="$nuovi.inizio"
: >"$segno"
export QT_HASH_SEED=0
fisso=()
setarch "$(uname -m)" -R true 2>/dev/null && fisso=(setarch "$(uname -m)" -R)
"${fisso[@]}" "$programma" -seed="$seme" -runs="$passi" -reload=0 "$@" -artifact_prefix="$trovati" "$nuovi" "$corpus"
esito=$?
[ "$esito" = 0 ] && exit 0
# The input kept by this run: the newest one younger than its start.
trovato=$(find "$(dirname "$trovati")" -maxdepth 1 -type f -name "$(basename "$trovati")*" -newer "$segno" \
  -printf '%T@ %p\n' 2>/dev/null | sort -n | tail -n 1 | cut -d' ' -f2-)
ambiente="QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}${LSAN_OPTIONS:+ LSAN_OPTIONS=$LSAN_OPTIONS}"
if [ -n "$trovato" ]; then
  echo "fuzz_$nome: fallito (uscita $esito) sull'ingresso $trovato"
  echo "fuzz_$nome: di nuovo: $ambiente $programma $* $trovato"
else
  echo "fuzz_$nome: fallito (uscita $esito) senza un ingresso tenuto; di nuovo: $ambiente $programma" \
    "-seed=$seme -runs=$passi $* $nuovi $corpus"
fi
exit "$esito"
