#!/usr/bin/env bash
# Runs the API shell's in-process tests (units/*.test.mjs, node:test) against the scaffold's
# templates: the templates' src/ is copied into a scratch API package whose node_modules are the
# tests' Node packages, with the generated files a scaffold would add (sign-in options, access
# table) in their simplest form. The tests find the copy in API_SRC.
# Usage: run_units.sh SOURCE_ROOT   (VELMORA_NODE_TOOLS names the installed Node packages)
set -euo pipefail

root=${1:?usage: run_units.sh SOURCE_ROOT}
tools=${VELMORA_NODE_TOOLS:?the node_tools fixture sets VELMORA_NODE_TOOLS}
work=$(mktemp -d /tmp/velmora-api-units.XXXXXX)
trap 'rm -rf "$work"' EXIT

cp -R "$root/studio/services/scaffold/templates/api/src" "$work/src"
mv "$work/src/db.mysql.js" "$work/src/db.js"
rm "$work/src/db.postgres.js"
printf '{ "name": "units-api", "private": true, "type": "module" }\n' > "$work/package.json"
ln -s "$tools/node_modules" "$work/node_modules"
cat > "$work/src/auth/options.g.js" <<'JS'
export const APP_NAME = "Units";
export const AUTH_OPTIONS = Object.freeze({
  loginWith: Object.freeze(["email"]),
  registerWith: Object.freeze(["email"]),
  forgotPassword: true,
  otpLogin: true,
  changePassword: true,
});
JS
printf 'export default {};\n' > "$work/src/access.g.js"

# The tests sit inside the package too, in their own layout, so that their imports of the API's
# packages and of tests/support resolve.
mkdir -p "$work/tests/api_shell" "$work/tests/support"
cp -R "$root/tests/api_shell/units" "$work/tests/api_shell/units"
cp "$root/tests/support/smtp_receiver.mjs" "$work/tests/support/"

export API_SRC="$work/src"
cd "$work"
node --test --test-reporter=spec tests/api_shell/units/*.test.mjs
