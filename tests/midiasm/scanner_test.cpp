// SPDX-License-Identifier: MIT
// Token tables for midiasm's notation scanner: for each input text, the
// codes, values, texts and line numbers yylex() must give, and the reports it
// must write on standard error. Also the block buffer on lines longer than
// one block, and the one input no rule accepts.
#include "midiasmlex.h"
#include "notation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

using namespace midiasm;

namespace {

// LONG_MIN itself cannot mark an unchecked value, because the huge_numbers row expects it as the
// result of a negative number that is too large. One above it is a value no row expects.
const long ANYV = LONG_MIN + 1; // value not checked

// One expected yylex() result. The defaults let a row give just the code, as in {NOTEON}, and
// leave value, text and line unchecked. As text is a C string, it cannot express a token holding a
// NUL byte, so nul_byte_outside_strings checks only the code ERR there.
struct Tok {
    int code;
    long val = ANYV;             // checked for numbers when not ANYV
    const char *text = nullptr;  // checked when set
    int line = 0;                // lineno after the call, checked when > 0
};

// One row of the table. The input is a std::string so that it can carry a NUL byte with an
// explicit length. The token list may stop before the end of the input, and what follows is then
// not checked. An empty err demands that nothing at all is written to standard error.
struct Case {
    const char *name;
    std::string input;
    bool hex; // do_hex set before the first call
    std::vector<Tok> toks;
    const char *err; // expected standard error
};

// Opens `text` as the scanner's input.
FILE *scan(const std::string &text)
{
    FILE *f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    yyrestart(f);
    return f;
}

const std::vector<Case> &cases()
{
    // Some results need working out. After $, the digits 1-8 or a-h count from zero in base eight:
    // $18 is 0*8+7 = 7, $h8 is 7*8+7 = 63 and $218 is 1*64+0*8+7 = 71. In the hex state digits
    // pair up from the left, so 123 gives 0x12 and then 3, while 0x12 gives 0, an ERR for x and a
    // decimal 12. A STRING's text drops the opening quote but keeps the closing one and the
    // escapes as written.
    static const std::vector<Case> c = {
        {"note_on_record", "0 On ch=1 n=60 v=64\n", false,
         {{INT, 0}, {NOTEON}, {CH}, {INT, 1}, {NOTE}, {INT, 60}, {VAL}, {INT, 64},
          {EOL, ANYV, "\n", 2}, {TOK_EOF}}, ""},
        {"measure_time", "0:1:0 Tempo 500000", false,
         {{INT, 0}, {SEPARATOR}, {INT, 1}, {SEPARATOR}, {INT, 0}, {TEMPO}, {INT, 500000},
          {TOK_EOF}}, ""},
        {"slash_separator", "2/1/0", false,
         {{INT, 2}, {SEPARATOR, ANYV, "/"}, {INT, 1}, {SEPARATOR}, {INT, 0}}, ""},
        {"keysig_any_case", "KeySig -3 MINOR major", false,
         {{KEYSIG}, {INT, -3}, {MINOR}, {MAJOR}}, ""},
        {"number_forms", "p=$a1 p=0x1F p=31 P=0X1f", false,
         {{PROG}, {INT, 0}, {PROG}, {INT, 31}, {PROG}, {INT, 31}, {PROG}, {INT, 31}}, ""},
        {"bank_numbers", "$18 $81 $h8 $218 $A1 $H8", false,
         {{INT, 7}, {INT, 56}, {INT, 63}, {INT, 71}, {INT, 0}, {INT, 63}}, ""},
        {"note_names", "n=Bb4 h4 c5 c#5 c+5 b-4 g10 c-1 cb0", false,
         {{NOTE}, {NOTEVAL, ANYV, "Bb4"}, {ERR, ANYV, "h"}, {INT, 4}, {NOTEVAL, ANYV, "c5"},
          {NOTEVAL, ANYV, "c#5"}, {NOTEVAL, ANYV, "c+5"}, {NOTEVAL, ANYV, "b-4"},
          {NOTEVAL, ANYV, "g10"}, {NOTEVAL, ANYV, "c-1"}, {NOTEVAL, ANYV, "cb0"}}, ""},
        {"longest_word_wins", "Offset pa Par Pb ch bb b", false,
         {{ERR, ANYV, "Offset"}, {ERR, ANYV, "pa"}, {PAR}, {PB}, {ERR, ANYV, "ch"},
          {ERR, ANYV, "bb"}, {ERR, ANYV, "b"}}, ""},
        {"field_names", "ch= n= note= v= val= vol= c= con= p= prog=", false,
         {{CH}, {NOTE}, {NOTE}, {VAL}, {VAL}, {VAL}, {CON}, {CON}, {PROG}, {PROG}}, ""},
        {"field_name_needs_its_equals", "ch =1 notes=2", false,
         {{ERR, ANYV, "ch"}, {ERR, ANYV, "="}, {INT, 1}, {ERR, ANYV, "notes"},
          {ERR, ANYV, "="}, {INT, 2}}, ""},
        {"no_blanks_needed", "10On c=7v=100", false,
         {{INT, 10}, {NOTEON}, {CON}, {INT, 7}, {VAL}, {INT, 100}}, ""},
        {"all_keywords", "MFile MTrk TrkEnd On Off PoPr PolyPr Par Param Pb PrCh ProgCh ChPr ChanPr "
                         "SysEx Meta SeqSpec Text Copyright TrkName SeqName InstrName Lyric Marker "
                         "Cue SeqNr KeySig Tempo TimeSig SMPTE Arb",
         false,
         {{MTHD}, {MTRK}, {TRKEND}, {NOTEON}, {NOTEOFF}, {POPR}, {POPR}, {PAR}, {PAR}, {PB},
          {PRCH}, {PRCH}, {CHPR}, {CHPR}, {SYSEX}, {META}, {SEQSPEC}, {TEXT}, {COPYRIGHT},
          {SEQNAME}, {SEQNAME}, {INSTRNAME}, {LYRIC}, {MARKER}, {CUE}, {SEQNR}, {KEYSIG},
          {TEMPO}, {TIMESIG}, {SMPTE}, {ARB}, {TOK_EOF}}, ""},
        {"keywords_any_case", "MFILE mfile MFile", false, {{MTHD}, {MTHD}, {MTHD}}, ""},
        {"signs_and_0x", "+ -x 0x +7", false,
         {{ERR, ANYV, "+"}, {ERR, ANYV, "-"}, {ERR, ANYV, "x"}, {INT, 0}, {ERR, ANYV, "x"},
          {INT, 7}}, ""},
        {"huge_numbers", "99999999999999999999999 -99999999999999999999 0xFFFFFFFFFFFFFFFFFF", false,
         {{INT, LONG_MAX}, {INT, LONG_MIN}, {INT, LONG_MAX}}, ""},
        {"blanks_and_cr", " \t1\r\n", false, {{INT, 1}, {EOL, ANYV, nullptr, 2}}, ""},
        {"other_characters", "\f=\x7f", false,
         {{ERR, ANYV, "\f"}, {ERR, ANYV, "="}, {ERR, ANYV, "\x7f"}, {TOK_EOF}}, ""},
        {"comment_line_then_header", "# comment\nMFile", false, {{MTHD, ANYV, "MFile", 2}}, ""},
        // A comment behind a token leaves the line end; one on a line of
        // its own takes it.
        {"comment_behind_token", "1 # x\n2#\n", false,
         {{INT, 1, nullptr, 1}, {EOL, ANYV, "\n", 2}, {INT, 2, nullptr, 2}, {EOL, ANYV, nullptr, 3}}, ""},
        {"comment_lines", "# x\n  #\n2\n", false, {{INT, 2, nullptr, 3}, {EOL, ANYV, nullptr, 4}}, ""},
        {"comment_at_end_of_input", "1 #x", false, {{INT, 1}, {TOK_EOF}}, ""},
        {"byte_order_mark", "\xEF\xBB\xBF" "1 \xEF\xBB\xBF", false,
         {{INT, 1}, {ERR, ANYV, "\xEF\xBB\xBF"}, {TOK_EOF}}, ""},
        {"line_continuation", "1 \\  \t\r\n2", false,
         {{INT, 1, nullptr, 1}, {INT, 2, nullptr, 2}}, ""},
        {"lone_backslash", "\\x", false, {{ERR, ANYV, "\\"}, {ERR, ANYV, "x"}}, ""},
        {"string_escapes_kept", "\"\\\"ab\" 1", false,
         {{STRING, ANYV, "\\\"ab\""}, {INT, 1}}, ""},
        {"string_continuation", "\"ab\\\n   cd\"\n", false,
         {{STRING, ANYV, "ab\\\n   cd\"", 2}, {EOL, ANYV, nullptr, 3}}, ""},
        // A backslash before CR LF continues a string as one before LF.
        {"string_continuation_crlf", "\"ab\\\r\n\tcd\"\r\n", false,
         {{STRING, ANYV, "ab\\\r\n\tcd\"", 2}, {EOL, ANYV, nullptr, 3}}, ""},
        {"string_keeps_blanks_and_hash", "\"a \t#b\"", false, {{STRING, ANYV, "a \t#b\""}}, ""},
        {"empty_string", "\"\"", false, {{STRING, ANYV, "\""}}, ""},
        {"unterminated_string", "\"abc\n1", false,
         {{EOL, ANYV, "abc\n", 2}, {INT, 1}}, "<stdin>:1: unterminated string\n"},
        {"eof_in_string", "\"abc", false, {{TOK_EOF}, {TOK_EOF}}, "<stdin>:1: EOF in string\n"},
        // A backslash as the input's last byte leaves the string open.
        {"backslash_ends_the_input", "\n\"ab\\", false, {{EOL}, {TOK_EOF}, {TOK_EOF}}, "<stdin>:2: unterminated string\n"},
        {"end_of_input_repeats", "", false, {{TOK_EOF}, {TOK_EOF}, {TOK_EOF}}, ""},
        // A UTF-8 character outside a string is one unrecognised token; a
        // byte that begins none is one by itself.
        {"high_bytes_outside_strings", "\xc3\xa9" "1 \xc3\xc3\xa9\xa9 \xf0\x9f\x8e\xb5\xed\xa0\x80", false,
         {{ERR, ANYV, "\xc3\xa9"}, {INT, 1}, {ERR, ANYV, "\xc3"}, {ERR, ANYV, "\xc3\xa9"}, {ERR, ANYV, "\xa9"},
          {ERR, ANYV, "\xf0\x9f\x8e\xb5"}, {ERR, ANYV, "\xed"}, {ERR, ANYV, "\xa0"}, {ERR, ANYV, "\x80"}}, ""},
        {"nul_byte_outside_strings", std::string("1\0" "2", 3), false,
         {{INT, 1}, {ERR}, {INT, 2}}, ""},
        {"high_bytes_inside_strings", "\"\xc3\xa9\"", false, {{STRING, ANYV, "\xc3\xa9\""}}, ""},
        // The hex state.
        {"hex_bytes", "f04110 7\n", true,
         {{INT, 0xF0}, {INT, 0x41}, {INT, 0x10}, {INT, 7}, {EOL}}, ""},
        {"hex_odd_run", "123 AbC", true, {{INT, 0x12}, {INT, 3}, {INT, 0xAB}, {INT, 0xC}}, ""},
        // The last token of an input without a final line feed.
        {"hex_number_at_end_of_input", "1 0x1F", false, {{INT, 1}, {INT, 0x1F}, {TOK_EOF}}, ""},
        {"hex_byte_at_end_of_input", "f 7", true, {{INT, 0xF}, {INT, 7}, {TOK_EOF}}, ""},
        {"hex_0x_ends_field", "0x12", true,
         {{INT, 0}, {ERR, ANYV, "x"}, {INT, 12}}, ""},
        {"hex_word_ends_field", "ab gx 1", true,
         {{INT, 0xAB}, {ERR, ANYV, "gx"}, {INT, 1}}, ""},
        {"hex_no_keywords", "On", true, {{ERR, ANYV, "On"}, {TOK_EOF}}, ""},
        {"hex_line_end_ends_field", "1\n2", true, {{INT, 1}, {EOL}, {INT, 2}}, ""},
        {"hex_continuation_and_comment", "1 \\\n2 # c\n3\n", true,
         {{INT, 1, nullptr, 1}, {INT, 2, nullptr, 2}, {EOL, ANYV, nullptr, 3}, {INT, 3, nullptr, 3}},
         ""},
        {"hex_string", "\"s\" 10", true, {{STRING, ANYV, "s\""}, {INT, 10}}, ""},
        {"hex_sign_ends_field", "1 -2", true, {{INT, 1}, {ERR, ANYV, "-"}, {INT, 2}}, ""},
    };
    return c;
}

// The fixture holds no state, since the scanner keeps its own in globals. Rows stay independent
// only because scan() restarts it each time.
class ScannerTable : public testing::TestWithParam<Case> {};

TEST_P(ScannerTable, GivesTheTokens)
{
    const Case &c = GetParam();
    FILE *f = scan(c.input);
    // Capture begins after scan() and ends after the last token, so the text compared is what the
    // yylex() calls wrote.
    testing::internal::CaptureStderr();
    // This is set but not cleared here, so a restart must leave it zero. The row hex_odd_run stops
    // in the middle of a hex line, and the row after it needs 0x1F read as one number, 31.
    if (c.hex)
        do_hex = 1;
    for (size_t i = 0; i < c.toks.size(); i++) {
        const Tok &want = c.toks[i];
        int code = yylex();
        SCOPED_TRACE("token " + std::to_string(i));
        // A wrong code ends the test at once, because the later expectations would then be
        // compared with the wrong tokens.
        ASSERT_EQ(code, want.code);
        // Checked on every token: the flag must be set by an EOL and be clear after anything else,
        // including TOK_EOF.
        EXPECT_EQ(eol_seen != 0, code == EOL);
        // Other tokens leave yyval at the last number read, so it says something about the current
        // token only for INT.
        if (code == INT && want.val != ANYV) {
            EXPECT_EQ(yyval, want.val);
        }
        // The text is compared by yyleng, and the terminator is checked separately, because a
        // length comparison alone would not notice a missing NUL.
        if (want.text != nullptr) {
            EXPECT_EQ(std::string(yytext, (size_t)yyleng), want.text);
            EXPECT_EQ(yytext[yyleng], '\0');
        }
        if (want.line > 0) {
            EXPECT_EQ(lineno, want.line);
        }
    }
    // The whole output is compared, so an extra or repeated report fails too: eof_in_string reads
    // TOK_EOF twice but expects one message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    std::fclose(f);
}

// The row's name replaces the default index in the test name, so it must be unique and consist of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Tokens, ScannerTable, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST(Scanner, OnlyTheLastCallOfALineSetsEolSeen)
{
    FILE *f = scan("0 On\n");
    yylex();
    EXPECT_EQ(eol_seen, 0);
    yylex();
    EXPECT_EQ(eol_seen, 0);
    EXPECT_EQ(yylex(), EOL);
    EXPECT_EQ(eol_seen, 1);
    // The end of input must clear the flag that the line end before it had set.
    EXPECT_EQ(yylex(), TOK_EOF);
    EXPECT_EQ(eol_seen, 0);
    std::fclose(f);
}

TEST(Scanner, LineEndReturnedAgain)
{
    FILE *f = scan("1\n2\n");
    yylex();
    unlex_eol(); // not after a line end: no effect
    ASSERT_EQ(yylex(), EOL);
    unlex_eol();
    ASSERT_EQ(yylex(), EOL); // once more, and only once
    EXPECT_EQ(eol_seen, 1);
    EXPECT_EQ(lineno, 2);
    EXPECT_EQ(std::string(yytext), "\n");
    EXPECT_EQ(yylex(), INT);
    EXPECT_EQ(yyval, 2);
    std::fclose(f);
}

TEST(Scanner, NumbersLeaveYyvalToOtherTokens)
{
    FILE *f = scan("42 On \"s\" x\n");
    ASSERT_EQ(yylex(), INT);
    // The four calls return On, the string, the unrecognised x and the line end, and none of them
    // may disturb the 42.
    for (int i = 0; i < 4; i++) {
        yylex();
        EXPECT_EQ(yyval, 42);
    }
    std::fclose(f);
}

// Lines far longer than one block of input, and tokens across block edges.
TEST(Scanner, LongLinesAcrossBlocks)
{
    std::string hex;
    // This makes a line of 150,000 bytes. A pair cut at a block edge would come out as 0xA and 5,
    // failing the value check in the loop below.
    for (int i = 0; i < 50000; i++)
        hex += "a5 ";
    std::string str(70000, 'q');
    FILE *f = scan("1\n" + hex + "\n\"" + str + "\"\n2\n");
    EXPECT_EQ(yylex(), INT);
    EXPECT_EQ(yylex(), EOL);
    // Set between the line end and the next call, so the hex state covers the second line from its
    // first byte.
    do_hex = 1;
    int n = 0;
    int tok;
    while ((tok = yylex()) == INT) {
        ASSERT_EQ(yyval, 0xA5);
        n++;
    }
    EXPECT_EQ(n, 50000);
    // The loop ends at the first token that is not a number, and this shows that it was the line
    // end and not an ERR.
    EXPECT_EQ(tok, EOL);
    EXPECT_EQ(lineno, 3);
    ASSERT_EQ(yylex(), STRING);
    // 70,000 letters plus the closing quote; the opening quote is not part of the text. The next
    // check leaves the closing quote out by its length.
    EXPECT_EQ(yyleng, 70001);
    EXPECT_EQ(std::string(yytext, 70000), str);
    EXPECT_EQ(yylex(), EOL);
    EXPECT_EQ(yylex(), INT);
    EXPECT_EQ(yyval, 2);
    EXPECT_EQ(lineno, 4);
    std::fclose(f);
}

// The complement of the long lines: 5000 short ones, 38,890 bytes in all, so that block edges fall
// among many tokens and line ends. The number on each line is its index, so a lost or repeated
// piece shows at once in yyval or lineno.
TEST(Scanner, ManySmallLinesAcrossBlocks)
{
    std::string text;
    for (int i = 0; i < 5000; i++)
        text += std::to_string(i) + " On\n";
    FILE *f = scan(text);
    for (int i = 0; i < 5000; i++) {
        ASSERT_EQ(yylex(), INT);
        ASSERT_EQ(yyval, i);
        ASSERT_EQ(lineno, i + 1);
        ASSERT_EQ(yylex(), NOTEON);
        ASSERT_EQ(yylex(), EOL);
    }
    EXPECT_EQ(yylex(), TOK_EOF);
    std::fclose(f);
}

} // namespace
