# Sourced by the screenshot scripts: builds the Windows tree like demo.sh and
# runs one picture-taking script of tests/ under Wine on a hidden Xvfb
# screen. The pictures are not kept in the repository.
#   tdb_shots NAME SCRIPT DEFAULT_FOLDER [fonts] -- [FOLDER]
# "fonts" copies Wine's own fonts into the prefix (title-bar buttons, dialogs).
tdb_shots() {
  local name=$1 script=$2 folder=$3 fonts=
  shift 3
  if [ "${1:-}" = fonts ]; then fonts=1; shift; fi
  [ "${1:-}" = -- ] && shift
  folder=${1:-$folder}
  ./scripts/install-deps.sh || return 1
  command -v import >/dev/null || { echo "$name: needs imagemagick" >&2; return 1; }
  TDB_TREES=win ./scripts/build.sh || return 1
  local root=${TDB_BUILD:-build}
  case $root in /*) ;; *) root=$PWD/$root ;; esac
  . scripts/wine-env.sh
  trap tdb_wine_down EXIT
  TDB_FORCE_XVFB=1 tdb_wine_up || return 1
  [ -n "$fonts" ] && tdb_wine_fonts
  TDB_SOURCE_DIR=$PWD TDB_BIN_DIR=$root/win/bin python3 "$script" "$folder"
}
