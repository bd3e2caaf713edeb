#!/bin/sh
# Installs the npm packages pinned in SOURCE_DIR/package.json into DEST/node_modules, unless the
# same package.json was installed there already. No lock file is written (SOURCE_DIR/.npmrc).
# Used by the clients that judge the output (tests/ethereumjs/, tests/lodestar/).
#
#   install_pinned.sh NAME SOURCE_DIR DEST PACKAGE...
#
# NAME names the judge in messages; each PACKAGE is a package.json path under node_modules
# (a glob) whose name and version are reported. Without node and npm, or when the registry
# cannot be reached, the check is skipped (exit 77); under CI (CI=true) it fails instead, so
# that a CI run never passes without the judge.
set -u
name=$1
src=$2
dest=$3
shift 3

unavailable() {
  echo "SKIP: $1" >&2
  [ "${CI:-}" = true ] && { echo "CI=true: the $name check must run" >&2; exit 1; }
  exit 77
}

command -v node >/dev/null 2>&1 || unavailable "node is not installed"
command -v npm >/dev/null 2>&1 || unavailable "npm is not installed"

mkdir -p "$dest" || exit 1
dest=$(cd "$dest" && pwd) || exit 1
stamp=$dest/node_modules/.vardel-package.json
if cmp -s "$src/package.json" "$stamp"; then
  echo "$name packages in $dest are current"
  exit 0
fi
cp "$src/package.json" "$src/.npmrc" "$dest/" || exit 1
cd "$dest" || exit 1
npm install --no-audit --no-fund || unavailable "npm install failed in $dest"
cp package.json "$stamp"
installed=
for pattern in "$@"; do
  for p in node_modules/$pattern; do
    installed="$installed $(node -p "require('./$p').name + '@' + require('./$p').version")"
  done
done
echo "installed:$installed"
