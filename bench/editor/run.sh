#!/bin/sh
# Code editor benchmark, offscreen and under Xvfb (xcb): a 10,000-line JavaScript file opened to
# its first painted frame, and keystrokes at line 9,000 to their painted frames with the language
# server connected, each against a bare QsciScintilla with the same lexer and settings.
#
#     bench/editor/run.sh BUILD_DIR [ROUNDS] [KEYS]
#
# The real TypeScript language server is installed by the studio's own path into
# BUILD_DIR/bench/editor/data (kept between runs). VELMORA_BENCH_STAND_IN=1 uses the tests'
# stand-in server instead.
set -eu
build=$(cd "${1:?usage: run.sh BUILD_DIR [ROUNDS] [KEYS]}" && pwd)
rounds=${2:-11}
keys=${3:-300}
here=$(cd "$(dirname "$0")" && pwd)
bench=$build/bench/editor/bench_editor
export XDG_DATA_HOME="$build/bench/editor/data"
set -- --rounds "$rounds" --keys "$keys"
if [ "${VELMORA_BENCH_STAND_IN:-}" = 1 ]; then
    export XDG_DATA_HOME="$build/bench/editor/stand-in-data"
    set -- "$@" --stand-in "$here/../../tests/editors/stand_in_lsp_server.mjs"
fi
echo "== offscreen"
QT_QPA_PLATFORM=offscreen "$bench" "$@"
echo "== xcb under Xvfb"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$bench" "$@"
