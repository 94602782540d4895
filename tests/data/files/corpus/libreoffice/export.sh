#!/bin/sh
# Exports melt_inclusions.fods with LibreOffice Calc (soffice, headless) into
# the corpus folder above, as a user saves a workbook as text:
#   libreoffice_comma_utf8.csv                 CSV, comma, UTF-8, every text cell quoted
#                                              (44,34,76,1: the filter's options when only
#                                              these four are given)
#   libreoffice_comma_utf8_quotes_needed.csv   CSV, comma, UTF-8, a cell quoted only when it
#                                              holds the delimiter, a quote or a line break
#                                              (option 7, "quote all text cells", false)
#   libreoffice_german.semicolon.csv           CSV, semicolon, UTF-8, in a German locale: decimal
#                                              commas
#   libreoffice_utf16_tab.txt                  Text, Tab, UTF-16 (character set 65535)
# The filter's options: 1 the field delimiter (character code), 2 the text
# quote (34 is "), 3 the character set (76 UTF-8, 65535 UTF-16), 4 the first
# line, 5 the column formats, 6 the language, 7 quote all text cells, 8 (not
# used in an export), 9 save cell contents as shown.
# Run from this folder: sh export.sh
set -e
here=$(pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export_as() {  # options, file name, then environment settings
    options=$1 name=$2
    shift 2
    env "$@" soffice --headless --convert-to "csv:Text - txt - csv (StarCalc):$options" --outdir "$out" \
        "$here/melt_inclusions.fods" >/dev/null
    mv "$out/melt_inclusions.csv" "$here/../$name"
}
export_as 44,34,76,1 libreoffice_comma_utf8.csv
export_as 44,34,76,1,,0,false,true,true libreoffice_comma_utf8_quotes_needed.csv
export_as 59,34,76,1 libreoffice_german.semicolon.csv LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8
export_as 9,34,65535,1 libreoffice_utf16_tab.txt
