#!/usr/bin/env python3
"""Writes the data files of the reading corpus: one small file per shape of
data file that spreadsheets, editors and damaged copies produce, beside the
fixtures the other tests hold. The corpus test reads each of them and compares
what loads with the listing stored under listings/.

Files whose name contains ".semicolon." are read with ';' as the CSV delimiter
and ',' as the decimal separator; every other file with ',' and '.'.

Run from this folder: python3 make_corpus.py

The files named libreoffice_* are not written here: they are LibreOffice Calc's
own exports (comma and UTF-8, with every text cell quoted and with a cell
quoted only where it must be; semicolon with decimal commas; UTF-16 with Tab)
of the workbook libreoffice/melt_inclusions.fods, made by
libreoffice/export.sh. Python's csv module reads every one of them as the
workbook holds it.
"""

import csv
import io

FILES = {}


def put(name, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    FILES[name] = data


def utf16(text, little=True, mark=False):
    body = text.encode("utf-16-le" if little else "utf-16-be")
    return ((b"\xff\xfe" if little else b"\xfe\xff") if mark else b"") + body


def utf32(text, little=True, mark=False):
    body = text.encode("utf-32-le" if little else "utf-32-be")
    return ((b"\xff\xfe\x00\x00" if little else b"\x00\x00\xfe\xff") if mark else b"") + body


# ---- plain files and the fixtures of the reader's table tests ---------------------------

put("plain_comma_crlf.csv",
    "Name,SiO2,TiO2,Al2O3,FeO,MgO,CaO,Na2O,K2O\r\n"
    "S1,48.5,1.2,14.8,10.1,9.3,11.7,2.6,0.3\r\n"
    "S2,51.0,0.9,16.0,8.0,7.0,10.0,3.0,0.5\r\n")
put("tab_feo_and_feo_star_latin1.txt",
    b"SiO2\tTiO2\tAl2O3\tFeO\tFeO*\tMgO\tCaO\tNa2O\tK2O\tH2O\tT \xb0C\tP kbar\tSample\r\n"
    b"49.5\t1.2\t15.1\t9.8\t10\t8.2\t11.9\t2.6\t0.3\t0.5\t1200\t2\tBasalt \xc9tna-1\r\n"
    b"51.0\t0.9\t16.0\t8.1\t9\t6.5\t10.4\t3.1\t0.6\t1.5\t1150\t0\tAndes\xedte 2\r\n")
put("decimal_comma.semicolon.csv",
    "Sample;SiO2;FeOT;MgO;CaO;Cl_ppm;Li;U_melt;LASTMGO;LastAn\r"
    "x1;50,5;9;8,25;11;300;2;0,5;4;60\r"
    "x2;48;10;7;12;1e3;;;;\r")
put("skipped_lines.csv",
    "Name,SiO2,FeO,MgO,CaO\n"
    "abcdef\n"
    "s1,50,9,8\n"
    "s2,50,9,8,11,,\n"
    "s3,50,9,,11\n"
    "\n"
    "s4,50,9,8,11\n"
    "s5,49,5,9,8,11\n"
    "s6,50,9,8,11,x\n"
    "s7,50,9,8,abc\n"
    " \t \n"
    "s8,51,9,8,11\n")
put("values_changed.csv", "Name,SiO2,FeO,MgO,CaO,Ni\ns1,50,9,8,11,-40\ns2,50,9,8\ns3,50,9,8,11,150\n")
put("empty.csv", "")
put("header_only.csv", "Name,SiO2,FeO,MgO,CaO\r\n\r\n\r\n")
put("no_identifier.csv", "SiO2,FeO,MgO,CaO,Na2O,K2O\n1,2,3,4,5,6\n")
put("single_quotes.csv", "'Name','SiO2','FeO','MgO','CaO',H2O,Zr,SO2,Remark\n's1','50.47','9','8','11'\n")
put("stop_values_second_sample.csv", "Name,SiO2,FeO,MgO,CaO,LastMgO\ns1,50,9,8,11,0\ns2,50,9,8,11,6\n")
put("utf16le_mark_tab.txt", utf16("Name\tSiO2\tFeO\tMgO\tCaO\tP2O5\r\nEtna-1\t50\t9\t8\t11\t0.25\r\n", True, True))
put("utf16be_mark_tab.txt", utf16("Name\tSiO2\tFeO\tMgO\tCaO\tP2O5\r\nEtna-1\t50\t9\t8\t11\t0.25\r\n", False, True))
put("delimiters_and_line_ends.bar.txt", "Sample|SiO2|FeO|MgO|CaO|K2O\r\ns1|50.5|9|8.25|11|0.1\r\ns2|48|10|7|12|1.5")
put("space_delimited_cr.txt", "Sample SiO2 FeO MgO CaO K2O\rs1 50.5 9 8.25 11 0.1\rs2 48 10 7 12 1.5")

# ---- decimal commas and shifted lines ----------------------------------------------------

ARC_HEADER = ("Name,SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,P2O5,Cr2O3,H2O,CO2,S,Cl,Zr,Ba,La,P_kbar,"
              "FeO_fin,Fo_host\n")
ARC_LINES = (
    "MORB-1,50.1,1.5,15.2,1.1,8.9,0.17,7.8,11.5,2.7,0.2,0.15,0.05,0.3,100,1000,100,90,20,4,1,8.5,88\n"
    "MORB-2,49.2,1.4,15.8,1.0,9.1,0.18,8.1,11.9,2.5,0.1,0.12,0.04,0.2,90,900,80,70,15,3,2,8.6,89\n"
    "ArcBasalt-1,50,50,0.95,17,20,2.00,7.00,0.17,7.20,10.80,2.70,0.80,0.20,0.03,3.00,1000,1500,1000,70,250,"
    "8,2,,\n"
    "ArcBasalt-2,51.3,0.9,17.5,2.1,6.8,0.16,6.2,10.4,2.9,0.9,0.21,0.02,2.1,500,1200,900,60,300,9,3,7.5,85\n"
    "OIB-1,46.5,2.8,14.1,2.2,9.8,0.19,9.9,10.2,2.6,1.1,0.45,0.06,0.8,300,800,200,250,400,30,4,9.9,86\n"
    "OIB-2,47.0,2.6,14.6,2.0,9.6,0.18,9.1,10.6,2.8,1.0,0.41,0.05,0.7,280,780,190,240,380,28,5,9.7,87\n")
put("decimal_comma_arc.csv", ARC_HEADER + ARC_LINES)
put("decimal_comma_single_line.csv", "Name,SiO2,FeO,MgO,CaO,K2O\nS1,50,5,9,8,11,\n")
put("decimal_comma_among_others.csv", "Name,SiO2,FeO,MgO,CaO,K2O\nS0,49,9,8,11,0.5\nS1,50,5,9,8,11,\nS2,51,8,7,10,1\n")
put("trailing_delimiter_every_line.csv", "Name,SiO2,FeO,MgO,CaO\nS1,50.5,9,8,11,\nS2,49,8,7,12,\n")
put("trailing_delimiter_every_line_read.csv", "Name,SiO2,FeO,MgO,CaO\nS1,50.5,9,8,11,\nS2,,,,,,,,\nS3,49,8,7,12,\n")
put("unlabelled_empty_column.csv", "Name,SiO2,FeO,MgO,CaO\nS1,50.5,9,8,11,,\nS2,49,8,7,12,,\n")
put("extra_fields_differ.csv", "Name,SiO2,FeO,MgO,CaO,K2O\nS0,49,9,8,11,0.5,\nS1,50,5,9,8,11,,\n")
put("blank_lines_and_line_ends.csv", "Name,SiO2,FeO,MgO,CaO\r\n\r\nS1,50,9,8,11\r\n  \r\n\nS2,49,8,7,12\r\n\r\n\r\n")
put("quoted_decimal_comma_numbers.csv",
    "\"Name\",\"SiO2\",\"FeO\",\"MgO\",\"CaO\"\n\"s1\",\"50,47\",\"9,1\",\"8\",\"11,5\"\n")
put("every_line_refused.csv", "Name,SiO2,FeO,MgO,CaO\nS1,50\nS2,49,8,7\n")

# ---- spreadsheet rows, blanks, bounded refusals ------------------------------------------

put("rows_of_delimiters.csv", "Name,SiO2,FeO,MgO,CaO\n,,,,\nS1,50,9,8,11\n,,,,,,,,,,,,\n,,,,\n")
put("rows_of_unicode_blanks.csv",
    b"Name,SiO2,FeO,MgO,CaO\nS1,50,9,8,11\n\xc2\xa0\xc2\xa0\xc2\xa0\n , \xe3\x80\x80 ,\xe2\x80\x83,\xc2\xa0,\t\n"
    b"\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\n\xe2\x80\xaf\xef\xbb\xbf,\xe2\x80\x8b, ,\xe2\x80\x89,\n")
WIDE = "Name,SiO2,TiO2,FeO,MgO,CaO,Na2O,K2O\n"
put("trailing_delimiter_beside_missing_mgo.csv", WIDE + "S1,50,5,1,9,8,11,2,\nS2,50,5,1,,8,11,2,\n")
put("trailing_delimiter_beside_empty_row.csv", WIDE + "S1,50,5,1,9,8,11,2,\n,,,,,,,,\n")
put("single_analysis_trailing_comma.csv", "Name,SiO2,FeO,MgO,CaO,K2O\nS1,50.5,9,8,11,0.5,\n")
put("single_analysis_trailing_tab.txt", "Name\tSiO2\tFeO\tMgO\tCaO\tK2O\nS1\t50.5\t9\t8\t11\t0.5\t\n")
CJK = ("SiO2\tFeO\tMgO\tCaO\tH2O\tName\r\n50\t9\t8\t11\t1.5\t\u4e00\u53f7\r\n49\t8\t7\t12\t2\t\u0100\u3000x\r\n"
       "48.5\t8.5\r\n")
put("utf16le_nomark_zero_low_bytes.txt", utf16(CJK, True))
put("utf16be_nomark_zero_low_bytes.txt", utf16(CJK, False))
GREEK = "SiO2\tFeO\tMgO\tCaO\tP2O5\tName\r\n50\t9\t8\t11\t0.25\tEtna-\u03b1\r\n"
put("utf16le_nomark_greek_name.txt", utf16(GREEK, True))
put("utf16be_nomark_greek_name.txt", utf16(GREEK, False))
put("utf16le_nomark_no_line_end.csv", utf16("Name,SiO2,FeO,MgO,CaO\nS1,50,9,8,11.5", True))
put("zero_bytes_no_order.bin", b"".join(b"\x00A" if i % 2 else b"A\x00" for i in range(64)))
BAD = "".join("S%d,50,9\n" % i for i in range(3000))
put("thousands_refused_then_one.csv", "Name,SiO2,FeO,MgO,CaO\nS0,49,9,8,11,\n" + BAD + "S1,50,9,8,11\n")
put("thousands_refused.csv", "Name,SiO2,FeO,MgO,CaO\n" + BAD)

# ---- quotes, blanks after header names, UTF-16 and UTF-32, total iron ---------------------

put("quoted_names_with_delimiter.csv",
    "Name,SiO2,TiO2,Al2O3,FeO,MgO,CaO,Na2O,K2O,H2O,Notes\n"
    "\"Kilauea, 1959-1\",49.5,2.5,13.5,11.2,8.3,10.9,2.3,0.5,0.4,\n"
    "\"Kilauea, 1959-2\",50.1,2.4,13.8,11.0,8.0,11.1,2.4,0.5,0.5,\n")
put("quoted_fields_throughout.csv",
    "\"SiO2\",\"FeO\", \"MgO\" ,\"CaO\",\"H2O\",\"Name\"\r\n\"50.5\",\"9\",\"8\",\"11\",\"1.5\",\"Etna \"\"A\"\", 2001\"\r\n"
    "49,8,7,12,2.5,S2\r\n")
put("quote_not_closed.csv", "Name,SiO2,FeO,MgO,CaO\n\"Kilauea, 1959-1,50,9,8,11\nS2,49,8,7,12\n")
put("quote_not_closed_before_quoted_name.csv", "Name,SiO2,FeO,MgO,CaO\n\"Kilauea, 1959-1,50,9,8,11\n\"S2\",49,8,7,12\n")
put("cells_of_several_lines.csv",
    "Name,SiO2,FeO,MgO,CaO,Notes\n\"Kilauea\n1959\",50,9,8,11,\"glassy,\n\nvesicular\"\"\"\nS2,49,8,7,12,\nS3,48.5,9\n")
put("text_after_closing_quote.csv", "Name,SiO2,FeO,MgO,CaO\n\"Kilauea\" 1959,50,9,8,11\nS2,49,8,7,12\n")
put("name_quoted_in_part.csv",
    "Name,SiO2,FeO,MgO,CaO,Notes\nKilauea \"1959, 1\",50,9,8,11,\nKilauea \"1959, 2\",49,8,7,12,\n")
put("quoted_number_decimal_comma.csv", "Name,SiO2,FeO,MgO,CaO\nS1,\"50,5\",9,8,11\nS2,49,8,7,12\n")
put("header_quote_not_closed.csv", "Name,SiO2,\"FeO,MgO,CaO\n")
H2O_LINES = "S1,50,9,8,11,1.5\nS2,49,8,7,12,2.5\n"
put("nbsp_after_last_header_name.csv", b"Name,SiO2,FeO,MgO,CaO,H2O\xc2\xa0\n" + H2O_LINES.encode())
put("u200b_before_last_header_name.csv", b"Name,SiO2,FeO,MgO,CaO,\xe2\x80\x8bH2O\n" + H2O_LINES.encode())
put("latin1_nbsp_after_last_header_name.csv", b"Name,SiO2,FeO,MgO,CaO,H2O\xa0\n" + H2O_LINES.encode())
put("blanks_around_every_header_name.csv",
    b"\xc2\xa0Name\xe3\x80\x80,\xe2\x80\x8bSiO2 ,FeO\xef\xbb\xbf,MgO,CaO, H2O\xe2\x80\x89\t\n" + H2O_LINES.encode())
NOTE = ("\u7384\u6b66\u5ca9\u6837\u54c1\u91c7\u81ea\u706b\u5c71\u53e3\u9644\u8fd1\u7684\u7194\u5ca9\u6d41") * 8
NOTES = ("Name\tSiO2\tFeO\tMgO\tCaO\tH2O\tNotes\r\nS1\t50\t9\t8\t11\t1.5\t" + NOTE +
         "\r\nS2\t49\t8\t7\t12\t2.5\t" + NOTE + "\r\nS3\t48.5\r\n")
put("utf16le_nomark_cjk_notes.txt", utf16(NOTES, True))
put("utf16be_nomark_cjk_notes.txt", utf16(NOTES, False))
U32 = "Name,SiO2,FeO,MgO,CaO,H2O\r\nS1,50,9,8,11,1.5\r\nS2,49,8,7,12,2.5\r\n"
put("utf32le_mark.csv", utf32(U32, True, True))
put("utf32be_mark.csv", utf32(U32, False, True))
put("utf32le_nomark.csv", utf32(U32, True))
put("utf32be_nomark.csv", utf32(U32, False))
put("fe2o3_before_total_iron.csv", "Name,SiO2,Fe2O3,FeOT,MgO,CaO\nS1,50,2,9,8,11\n")
put("fe2o3_after_total_iron.csv", "Name,SiO2,FeOT,Fe2O3,MgO,CaO\nS1,50,9,2,8,11\n")
put("feo_star_then_feo_and_fe2o3.csv", "Name,SiO2,FeO*,FeO,Fe2O3,MgO,CaO\nS1,50,9.5,8,1.5,8,11\n")
put("fe2o3_feo_then_feo_star.csv", "Name,SiO2,Fe2O3,FeO,FeO*,MgO,CaO\nS1,50,1.5,8,9.5,8,11\n")

# ---- quotes that are not CSV quotes; line breaks in cells; stray zero bytes ---------------

put("ditto_marks.csv",
    "Name,Locality,SiO2,FeO,MgO,CaO\nS1,Kilauea,50,9,8,11\nS2,\",51,9,8,12\nS3,\",52,9,8,13\n"
    "S4,\",53,9,8,14\nS5,\",54,9,8,15\n")
put("ditto_marks_last_column.csv",
    "Name,SiO2,FeO,MgO,CaO,Locality\nS1,50,9,8,11,Kilauea\nS2,51,9,8,12,\"\nS3,52,9,8,13,\"\n"
    "S4,53,9,8,14,\"\nS5,54,9,8,15,\"\n")
put("inch_mark_closes_open_note.csv",
    "Name,SiO2,FeO,MgO,CaO,Notes\nS1,50,9,8,11,\"glassy\nS2,51,9,8,12,fresh\nS3,52,9,8,13,fresh\n"
    "S4,53,9,8,14,fresh\nS5,54,9,8,15,core 5\"\n")
put("inch_mark_closes_open_name.csv",
    "Name,SiO2,FeO,MgO,CaO\n\"S1,50,9,8,11\nS2,51,9,8,12\nS3,52,9,8,13\nS4,53,9,8,14\nCore 5\",54,9,8,15\n")
put("inch_mark_closes_stray_note_quote.csv",
    "Name,FeO,MgO,CaO,Notes,SiO2,H2O,TiO2,Al2O3\n"
    "A1,9,8,11,fresh,49.1,0.5,1.0,14.1\n"
    "A2,9,8,12,fresh,49.7,0.7,1.1,14.6\n"
    "A3,9,8,12,\"porphyritic,50.3,1.2,1.1,15.1\n"
    "A4,9,8,13,phenocrysts 2\",51.4,2.2,1.3,16.2\n"
    "A5,9,8,14,fresh,52.0,0.9,1.2,16.5\n")
put("multiline_name_short_first_line.csv",
    "Name,SiO2,TiO2,Al2O3,FeO,MgO,CaO\nMI-7,49.2,1.1,15.0,9.1,8.4,11.6\n\"MI\n8\",48.7,1.2,14.8,9.4,8.9,11.2\n"
    "MI-9,50.3,1.0,15.3,8.8,8.0,11.9\n")
put("multiline_name_empty_first_line.csv",
    "Name,SiO2,FeO,MgO,CaO,Notes\nS1,50,9,8,11,fresh\n\"\n\",51,9,8,12,fresh\nS3,52,9,8,13,fresh\n"
    "S4,53,9,8,14,core 5\"\nS5,54,9,8,15,fresh\n")
put("two_inch_marks_one_line.csv",
    "Name,SiO2,FeO,MgO,CaO,Notes\nCore 5\",50,9,8,11,depth 3\"\nS2,51,9,8,12,rim\n")
LATIN1_HEADER = "Name,SiO2,FeO,MgO,CaO,H2O"
put("latin1_nul_after_last_line_end.csv",
    (LATIN1_HEADER + "\nBasalte  \u00e9t\u00e9,50,9,8,11,1.5\n").encode("latin-1") + b"\x00")
put("latin1_nul_after_every_line_end.csv",
    b"".join(l.encode("latin-1") + b"\n\x00" for l in [LATIN1_HEADER, "Basalte \u00e9t\u00e9,50,9,8,11,1.5"]))
put("latin1_nul_between_lines.csv",
    b"\x00".join(l.encode("latin-1") + b"\n" for l in
                 [LATIN1_HEADER, "Basalte \u00e9t\u00e9,50,9,8,11,1.5", "Basalte \u00e9t\u00e9,51,9,8,11,1.5"]))


def nul_after_every_line_end(columns):
    """40 analyses in UTF-8, every line followed by a zero byte, each line with
    its line end and zero byte of an even length."""
    header = ",".join(["Name", "SiO2", "FeO", "MgO", "CaO", "H2O"][:columns])
    values = ",".join(["50.5", "9", "8", "11", "1.5"][:columns - 1])
    lines = []
    for line in [header] + ["S%d,%s" % (i, values) for i in range(10, 50)]:
        if len(line) % 2:
            line = line.replace(",", " ,", 1) if line.startswith("S") else line + " "
        lines.append(line)
    return b"".join(l.encode() + b"\n\x00" for l in lines)


put("utf8_nul_after_every_line_end.csv", nul_after_every_line_end(6))
put("utf8_five_columns_nul_after_every_line_end.csv", nul_after_every_line_end(5))
put("utf32le_nomark_surrogate.csv",
    utf32("Name,SiO2,FeO,MgO,CaO,H2O\r\nS1,50,9,8,11,1.5\r\n", True)
    + b"S\x00\x00\x00" + b"\x00\xd8\x00\x00" + utf32(",49,8,7,12,2.5\r\n", True))
# Gurmukhi and Malayalam names without a byte-order mark: every letter's unit
# holds a line-end byte (U+0A00-U+0A7F, U+0D00-U+0D7F), U+0A0A and U+0D0A in
# both halves; in UTF-16, one such letter among CJK names and notes.
INDIC = ("SiO2,FeO,MgO,CaO,H2O,Name\r\n50.5,9.25,8,11,3.00001,\u0a2a\u0a70\u0a1c\u0a3e\u0a2c 1\r\n"
         "49,8.5,7,12,2.5,\u0a0a\u0a28\u0a3e 2\r\n48.75,9,8.125,11.5,1,\u0d15\u0d47\u0d30\u0d33\u0d02 3\r\n"
         "47,10,6.5,10.25,0.004,\u0d0a\u0d30\u0d15\u0d02 4\r\n")
put("utf32le_nomark_indic_names.csv", utf32(INDIC, True))
put("utf32be_nomark_indic_names.csv", utf32(INDIC, False))
CJK_NOTE = "\u7384\u6b66\u5ca9\u6837\u54c1\u91c7\u81ea\u706b\u5c71\u53e3\u9644\u8fd1\u7684\u7194\u5ca9\u6d41" * 3
CJK_INDIC = ("SiO2\tFeO\tMgO\tCaO\tH2O\tNotes\tName\r\n50\t9\t8\t11\t3.00001\t" + CJK_NOTE +
             "\t\u7384\u6b66\u5ca9\u0d0a1\r\n49\t8\t7\t12\t2.5\t" + CJK_NOTE + "\t\u7194\u5ca9\u0a2a2\r\n")
put("utf16le_nomark_cjk_indic_letter.txt", utf16(CJK_INDIC, True))
put("utf16be_nomark_cjk_indic_letter.txt", utf16(CJK_INDIC, False))
put("header_name_with_line_break.csv",
    "Name,SiO2,FeO,MgO,CaO,\"H2O\nwt%\"\nS1,50,9,8,11,1.5\nS2,49,8,7,12,2.5\n")


def python_csv(rows):
    out = io.StringIO()
    csv.writer(out).writerows(rows)
    return out.getvalue()


put("python_csv_spreadsheet.csv", python_csv([
    ["Name", "SiO2", "FeO", "MgO", "CaO", "H2O", "Notes"],
    ["Kilauea, 1959-1", "49.5", "11.2", "8.3", "10.9", "0.4", "glassy, vesicular"],
    ["Etna \"A\" 2001", "50.5", "9", "8", "11", "1.5", ""],
    ["MI\n8", "48.7", "9.4", "8.9", "11.2", "2.1", "olivine-hosted"],
    ["S4", "51", "8", "7", "12", "2.5", "rim\nnear crack, \"altered\""],
    ["S5", "47.9", "9.9", "9.1", "11.8", "0.9", "fresh"],
]))
put("python_csv_header_name_with_line_break.csv", python_csv([
    ["Name", "SiO2", "FeO", "MgO", "CaO", "H2O\n(wt%)"],
    ["Kilauea, 1959-1", "49.5", "11.2", "8.3", "10.9", "0.4"],
    ["S2", "50.1", "11.0", "8.0", "11.1", "0.5"],
]))

if __name__ == "__main__":
    for name, data in FILES.items():
        with open(name, "wb") as f:
            f.write(data)
    print(len(FILES), "files written")
