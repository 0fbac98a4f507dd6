#!/bin/sh
# Every keyword that the control-file reader recognises is described in vek.ctl(5).
# The keywords are taken from the reader's own patterns ("Keyword: *"), so a keyword added
# to the reader without a word in the manual page fails here.
src=$1
page=$2
status=0
keywords=$(grep -o 'wildcard_match(text, "[^"]*")' "$src" | sed 's/.*"\(.*\)")/\1/' |
    sed -n 's/^\**\([A-Za-z?]*\).*/\1/p' | sort -u)
[ -n "$keywords" ] || { echo "FAIL: no keyword patterns found in $src"; exit 1; }
for k in $keywords; do
    # "Organi?ation" stands for both spellings; the page names the usual one.
    word=$(echo "$k" | tr '?' 'z')
    if ! grep -q "$word" "$page"; then
        echo "FAIL: control-file keyword $word is not described in $page"
        status=1
    fi
done
[ $status = 0 ] && echo "ok: $(echo "$keywords" | wc -l) keywords described"
exit $status
