#!/bin/sh
# Run by ctest before any test (CTestCustom.cmake). Each test binary started outside the
# namespace of scripts/test takes a network namespace of its own holding only loopback
# (tests/supporto/isolamento.cpp); where this machine allows none, on a network with more
# than loopback, says what the tests' own hooks do not stop and where the tests are guarded.
if [ -r /proc/net/dev ] && ! awk -F: 'NR > 2 && $1 !~ /^ *lo$/ { altro = 1 } END { exit !altro }' /proc/net/dev; then
  exit 0
fi
if [ -n "${SAETTIX_RETE_SOLO_LOOPBACK:-}" ] || unshare -n true 2>/dev/null || unshare -r -n true 2>/dev/null; then
  exit 0
fi
cat >&2 <<'FINE'
ctest: i test girano sulla rete di questa macchina: uno spazio di rete proprio qui non è concesso.
  I loro ganci (tests/supporto/isolamento.cpp) fermano le chiamate verso fuori da loopback,
  non quelle di un programma avviato con l'ambiente svuotato né le chiamate di sistema
  scritte a mano.
FINE
exit 0
