#!/bin/sh
# Installs the Anvil and EDR packages pinned in package.json into DEST/node_modules (see
# tests/support/install_pinned.sh). EDR's native module is listed itself: npm skips it as an
# optional dependency of @nomicfoundation/edr.
#
#   install.sh SOURCE_DIR DEST
exec sh "$(dirname "$0")/../support/install_pinned.sh" "Anvil and EDR" "$1" "$2" \
  '@foundry-rs/*/package.json' '@nomicfoundation/edr*/package.json'
