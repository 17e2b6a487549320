#!/usr/bin/env bash
# Renders the SVG sources into the PNGs of the tree (needs the rendi_artwork
# tool: cmake --build <build> --target rendi_artwork).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tool="${1:?path of rendi_artwork}"
export QT_QPA_PLATFORM=offscreen
"$tool" "$here/logo.svg" "$here/../images/logo.png" 512
"$tool" "$here/natale.svg" "$here/../images/Saettix_natale.png" 512
for i in home allenamento paglione archery-bow; do
  "$tool" "$here/$i.svg" "$here/../icone/$i.png" 96
done
"$tool" "$here/icona.svg" "$here/../programma/saettix_256.png" 256
"$tool" --ico "$here/../programma/saettix_256.png" "$here/../programma/saettix.ico"
mkdir -p "$here/../icone/regioni"
for f in "$here"/regioni/*.svg; do
  "$tool" "$f" "$here/../icone/regioni/$(basename "$f" .svg).png" 96
done
