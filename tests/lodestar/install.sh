#!/bin/sh
# Installs the Lodestar packages pinned in package.json (with @chainsafe/ssz held at 1.7.0:
# later releases break Lodestar 1.46) into DEST/node_modules, unless the same package.json was
# installed there already. No lock file is written (.npmrc).
#
#   install.sh SOURCE_DIR DEST
#
# Without node and npm, or when the registry cannot be reached, the check is skipped (exit 77);
# under CI (CI=true) it fails instead, so that a CI run never passes without the judge.
set -u
src=$1
dest=$2

unavailable() {
  echo "SKIP: $1" >&2
  [ "${CI:-}" = true ] && { echo "CI=true: the Lodestar check must run" >&2; exit 1; }
  exit 77
}

command -v node >/dev/null 2>&1 || unavailable "node is not installed"
command -v npm >/dev/null 2>&1 || unavailable "npm is not installed"

mkdir -p "$dest" || exit 1
stamp=$dest/node_modules/.vardel-package.json
if cmp -s "$src/package.json" "$stamp"; then
  echo "Lodestar packages in $dest are current"
  exit 0
fi
cp "$src/package.json" "$src/.npmrc" "$dest/" || exit 1
cd "$dest" || exit 1
npm install --no-audit --no-fund || unavailable "npm install failed in $dest"
cp package.json "$stamp"
echo "installed: $(cd node_modules && for p in @lodestar/*/package.json @chainsafe/ssz/package.json; do
  node -p "require('./$p').name + '@' + require('./$p').version"; done | tr '\n' ' ')"
