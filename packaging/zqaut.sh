#!/bin/sh
# Starts the terminal of this user's installation (the `zqaut` command of the
# Debian package). Drive "C:" is the folder $ZQ_DRIVE_C, or
# $XDG_DATA_HOME/zq/C (~/.local/share/zq/C), as for every program of the
# system. Before the terminal starts, C:\ZQ\PRG is made when missing
# (owner-only) and holds a link to each file of @zq_prg_dir@ (the programs
# and the set files); a file of the same name that is not a link (a set
# file the administrator tuned, for instance) is left as it is, and links
# into @zq_prg_dir@ whose file has gone are removed. ZQ.INI, the tables and
# every other file of the installation stay on the drive.
set -eu
programs=@zq_prg_dir@
drive=${ZQ_DRIVE_C:-}
if [ -z "$drive" ]; then
  case "${XDG_DATA_HOME:-}" in
    /*) drive=$XDG_DATA_HOME/zq/C ;;
    *) drive=$HOME/.local/share/zq/C ;;
  esac
fi
prg=$drive/ZQ/PRG
(umask 077 && mkdir -p "$prg")
for file in "$programs"/*; do
  link=$prg/${file##*/}
  if [ -L "$link" ] || [ ! -e "$link" ]; then
    ln -sfn "$file" "$link"
  fi
done
for link in "$prg"/*; do
  if [ -L "$link" ] && [ ! -e "$link" ]; then
    case $(readlink "$link") in "$programs"/*) rm -f "$link" ;; esac
  fi
done
export ZQ_DRIVE_C="$drive"
exec "$prg/ZQAUT" "$@"
