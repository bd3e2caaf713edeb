#!/bin/sh
# Installs the EthereumJS packages pinned in package.json into DEST/node_modules (see
# tests/support/install_pinned.sh).
#
#   install.sh SOURCE_DIR DEST
exec sh "$(dirname "$0")/../support/install_pinned.sh" EthereumJS "$1" "$2" \
  '@ethereumjs/*/package.json'
