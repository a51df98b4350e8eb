#!/usr/bin/env bash
# Installs the tests' Node packages (node-tools/package.json, pinned by its package-lock.json)
# into DEST with "npm ci", and only when the lock, the manifest or Node's version changed since the
# last install there: after the first run on a machine a test run installs and fetches nothing.
# npm's cache is npm_config_cache (scripts/test points it at VELMORA_NPM_CACHE), else
# VELMORA_NPM_CACHE, else ~/.cache/velmora/npm; cached packages are preferred to the registry.
#
# Usage: install_node_tools.sh SOURCE_DIR DEST_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "Usage: install_node_tools.sh SOURCE_DIR DEST_DIR" >&2
    exit 2
fi
source_dir=$1
dest=$2
mkdir -p "$dest"

# Two test runs in the same build folder install one after the other.
exec 9>"$dest/.install-lock"
flock 9

stamp=$({ cat "$source_dir/package.json" "$source_dir/package-lock.json"; node --version; } | sha256sum)
stamp=${stamp%% *}
if [ -d "$dest/node_modules" ] && [ "$(cat "$dest/.installed" 2>/dev/null)" = "$stamp" ]; then
    echo "The tests' Node packages in $dest are up to date."
    exit 0
fi

rm -f "$dest/.installed"
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$dest/"
export npm_config_cache=${npm_config_cache:-${VELMORA_NPM_CACHE:-$HOME/.cache/velmora/npm}}
cd "$dest"
npm ci --prefer-offline --no-audit --no-fund --no-update-notifier
# The parser's native parts must load here, not first in the middle of a test.
node -e 'require("@sengac/tree-sitter"); require("@sengac/tree-sitter-dart"); require("dotenv")'
echo "$stamp" > .installed
echo "Installed the tests' Node packages in $dest."
