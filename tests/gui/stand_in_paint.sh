#!/bin/sh
# A stand-in paint program for the Edit Externally tests.
#
# The editor starts it on a picture as a user's paint program:
#   stand_in_paint.sh open LOG PICTURE      notes PICTURE as a line of LOG
# The tests start it to save the picture the ways paint programs save:
#   in-place SOURCE PICTURE       writes SOURCE over the picture's own file
#   rename SOURCE PICTURE         writes a new file beside it and renames it over
#   twice FIRST SECOND PICTURE    saves FIRST, and SECOND straight after it
#   half SOURCE PICTURE           writes the first half of SOURCE only
#   rest SOURCE PICTURE           adds the rest of SOURCE to that half
set -eu
mode=$1
shift
case $mode in
open) printf '%s\n' "$2" >>"$1" ;;
in-place) cat "$1" >"$2" ;;
rename)
    cp "$1" "$2.saving~"
    mv -f "$2.saving~" "$2"
    ;;
twice)
    cat "$1" >"$3"
    cat "$2" >"$3"
    ;;
half) head -c $(($(wc -c <"$1") / 2)) "$1" >"$2" ;;
rest) tail -c +$(($(wc -c <"$1") / 2 + 1)) "$1" >>"$2" ;;
*)
    echo "stand_in_paint.sh: no such way to save: $mode" >&2
    exit 2
    ;;
esac
