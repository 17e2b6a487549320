#!/bin/sh
# Run by ctest before any test (CTestCustom.cmake): on a network with more than loopback,
# says what the tests' own hooks do not stop and how to run them in a namespace of their own.
if [ -r /proc/net/dev ] && ! awk -F: 'NR > 2 && $1 !~ /^ *lo$/ { altro = 1 } END { exit !altro }' /proc/net/dev; then
  exit 0
fi
cat >&2 <<'FINE'
ctest: i test girano sulla rete di questa macchina, senza uno spazio di rete proprio.
  I loro ganci (tests/supporto/isolamento.cpp) fermano le chiamate verso fuori da loopback,
  non quelle di un programma avviato con l'ambiente svuotato né le chiamate di sistema
  scritte a mano. Uno spazio di rete con solo loopback: scripts/test ARGS
  (ARGS vanno a ctest, ad esempio: scripts/test -R server_).
FINE
exit 0
