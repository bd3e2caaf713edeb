#!/bin/sh
# Installs the Lodestar packages pinned in package.json (with @chainsafe/ssz held at 1.7.0:
# later releases break Lodestar 1.46) into DEST/node_modules (see
# tests/support/install_pinned.sh).
#
#   install.sh SOURCE_DIR DEST
exec sh "$(dirname "$0")/../support/install_pinned.sh" Lodestar "$1" "$2" \
  '@lodestar/*/package.json' '@chainsafe/ssz/package.json'
