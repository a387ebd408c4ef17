#!/bin/sh
# Installs the pinned browser driver (package-lock.json) into the build
# folder, only when the lockfile changed since the last install. No
# browser is downloaded: puppeteer-core has none, the tests use Debian's
# chromium.
set -eu
src=$1
dest=$2
mkdir -p "$dest"
if [ -d "$dest/node_modules/puppeteer-core" ] && cmp -s "$src/package-lock.json" "$dest/package-lock.json"; then
  exit 0
fi
cp "$src/package.json" "$src/package-lock.json" "$dest/"
cd "$dest"
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
