// SPDX-License-Identifier: MIT
// Scanner of the MIDI text notation, for midiasm's track translator.
//
// yylex() returns the code of the next token (the codes of notation.h: a
// channel keyword is its status byte, a meta keyword 274 plus its meta type,
// -1 is the end of input) and leaves the token's text in yytext/yyleng and,
// for numbers, its value in yyval. It counts lines in lineno and sets
// eol_seen when the token it returns is a line end. Setting do_hex makes the
// next call read a data field: digits are then hex bytes, keywords are not
// recognised. The scanner reads yyin (standard input when null) in blocks
// straight from its file descriptor; nothing else may read from that stream.
#ifndef MIDIASMLEX_H
#define MIDIASMLEX_H

#include <cstddef>
#include <cstdio>

// The program's own names: a namespace of their own, so that its core
// links into one binary with mididis's.
namespace midiasm {

extern FILE *yyin;    // notation input; null at the first call: standard input
extern char *yytext;  // text of the last token, NUL-terminated, valid until the next call
extern int yyleng;    // characters in yytext
extern long yyval;    // value of the last number token; other tokens leave it alone
extern int yyval_unfit; // the last number token's value is beyond a long: yyval is the nearest long
extern int lineno;    // line the scanner is on: line feeds consumed + 1
extern int eol_seen;  // the token just returned is a line end
extern int do_hex;    // set before the first token of a data field

int yylex();

// Called, when set, for each comment on a line of its own: its text from
// the '#' (`len` bytes, without the line feed) and its line.
extern void (*Comment_hook)(const char *text, size_t len, int line);

// When the token just returned is a line end, the next yylex() returns it
// again (same text, line number unchanged): a reader that found the line end
// in place of a field leaves it to end the record.
void unlex_eol();

// Line of the token just returned, for reports: a line end belongs to the
// line it ends, the end of the input to the last line.
int token_line();

// Code of the keyword spelled by the `len` characters at text (any case),
// or -1 when they spell none.
int keyword_code(const char *text, size_t len);

// For a reader of whole lines: when a record can start here (normal state,
// no token of the line read yet, no line end to give again), the rest of the
// line, the line feed included if it has one, and its length; else null.
// The line stays unread until line_taken(), which consumes it whole as if
// its tokens and its line end had been read.
const char *line_ahead(size_t *len);
void line_taken();

// Starts scanning `f` afresh (standard input when null): the normal state,
// line 1, an empty input buffer. The first yylex() does this on its own; a
// test or a harness that scans several inputs in one process calls it.
void yyrestart(FILE *f);

} // namespace midiasm

#endif
