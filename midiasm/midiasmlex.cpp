// SPDX-License-Identifier: MIT
// Scanner of the MIDI text notation for midiasm (interface in midiasmlex.h).
//
// One function, yylex(), runs the rule table below: at each position every
// rule that is active in the current state and can start with the byte there
// is tried, the longest match wins and, between equally long matches, the rule
// listed first. The winner's action then returns a token or goes on scanning.
// The input is read in blocks into a buffer that always holds the rest of the
// current line: no rule matches across a line feed, so that is all any match
// can look at, and a long line (a 16 MB data field) is read once, not copied
// over and over.
//
// Bytes 0x80-0xFF and 0x00 belong to no character class: inside a string they
// stand for themselves, elsewhere each is a single unrecognised character.
#include "midiasmlex.h"

#include "cmdline.h"
#include "notation.h"
#include "report.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

namespace midiasm {

FILE *yyin = nullptr;
static char Empty_text[1] = "";
char *yytext = Empty_text;
int yyleng = 0;
long yyval = 0;
int yyval_unfit = 0;
int lineno = 1;
int eol_seen = 0;
int do_hex = 0;
void (*Comment_hook)(const char *, size_t, int) = nullptr;

/* ------------------------------------------------------ character classes */

enum {
    C_BLANK = 1,   // space, tab, carriage return
    C_DIGIT = 2,   // 0-9
    C_HEX = 4,     // 0-9 a-f A-F
    C_LETTER = 8,  // a-z A-Z
    C_BANK = 16,   // 1-8 a-h A-H
    C_NOTE = 32,   // a-g A-G
    C_GZ = 64,     // g-z G-Z
    C_ACCID = 128, // # + - b B: the accidental of a note name
};

static unsigned char Cclass[256];

static void init_classes()
{
    Cclass[(unsigned char)' '] = Cclass[(unsigned char)'\t'] = Cclass[(unsigned char)'\r'] = C_BLANK;
    for (int c = '0'; c <= '9'; c++)
        Cclass[c] |= C_DIGIT | C_HEX;
    for (int c = '1'; c <= '8'; c++)
        Cclass[c] |= C_BANK;
    for (int i = 0; i < 26; i++) {
        unsigned char m = C_LETTER;
        if (i < 6)
            m |= C_HEX;
        if (i < 7)
            m |= C_NOTE;
        if (i < 8)
            m |= C_BANK;
        if (i >= 6)
            m |= C_GZ;
        Cclass['a' + i] |= m;
        Cclass['A' + i] |= m;
    }
    Cclass[(unsigned char)'#'] |= C_ACCID;
    Cclass[(unsigned char)'+'] |= C_ACCID;
    Cclass[(unsigned char)'-'] |= C_ACCID;
    Cclass[(unsigned char)'b'] |= C_ACCID;
    Cclass[(unsigned char)'B'] |= C_ACCID;
}

static inline bool is(unsigned char c, int cls) { return (Cclass[c] & cls) != 0; }

static inline int lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

/* ----------------------------------------------------------- input buffer */

static const size_t BLOCK = 16384;

static std::vector<char> Inbuf; // bytes read from the input
static size_t Pos;               // first byte not yet scanned
static size_t Eol;               // one past the line feed ending the current line (or Len at the end of input)
static size_t Len;               // bytes in Inbuf
static bool At_eof;              // the input has no more bytes
static bool Started;
static bool Bom_checked;         // a byte order mark at the start was looked for
static bool Eol_again;           // the next yylex() returns the line end in hand again
static bool Line_has_token;      // a token other than a line end came on this line
static bool Last_lf;             // the last byte read is a line feed
static bool At_end_token;        // the token in hand is the end of the input

// The token's text stays where it is in the input buffer: the byte after it
// is set aside for a NUL and put back at the next call.
static size_t Held_at = SIZE_MAX;
static char Held_char;

// The string state's text, kept across the matches that make up one string.
static std::vector<char> Kept;

// A token can be as long as a line; beyond this the input is not notation.
static const size_t MAX_TOKEN = 0x3FFFFFFF;

[[noreturn]] static void out_of_memory()
{
    fail("Out of memory");
    quit(1);
}

// A line or a string beyond MAX_TOKEN: said as what it is, with its line.
[[noreturn]] static void too_long(const char *what)
{
    char msg[64];
    std::snprintf(msg, sizeof msg, "%s longer than 1 GiB - can't continue", what);
    error(msg);
    quit(1);
}

// Makes [Pos, Eol) the rest of the current line, reading blocks as needed.
static void next_line()
{
    size_t scanned = Pos;
    for (;;) {
        const char *lf = Len > scanned ? (const char *)std::memchr(Inbuf.data() + scanned, '\n', Len - scanned)
                                       : nullptr;
        if (lf != nullptr) {
            Eol = (size_t)(lf - Inbuf.data()) + 1;
            return;
        }
        scanned = Len;
        if (At_eof) {
            Eol = Len;
            return;
        }
        if (Pos > 0) { // drop what was scanned before reading more
            std::memmove(Inbuf.data(), Inbuf.data() + Pos, Len - Pos);
            Len -= Pos;
            scanned -= Pos;
            Pos = 0;
        }
        if (Inbuf.size() - Len < BLOCK + 1) { // one byte spare for a NUL after the last token
            if (Len > MAX_TOKEN)
                too_long("Line");
            // Doubling, but never much beyond the longest line taken.
            size_t n = Inbuf.size() * 2 > Len + BLOCK + 1 ? Inbuf.size() * 2 : Len + BLOCK + 1;
            try {
                Inbuf.resize(n < MAX_TOKEN + BLOCK + 2 ? n : MAX_TOKEN + BLOCK + 2);
            } catch (const std::bad_alloc &) {
                out_of_memory();
            }
        }
        ssize_t n = read(fileno(yyin), Inbuf.data() + Len, BLOCK);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            file_error(Input_name, "", errno);
            quit(1);
        }
        if (n == 0)
            At_eof = true;
        Len += (size_t)n;
        if (n > 0)
            Last_lf = Inbuf[Len - 1] == '\n';
    }
}

/* ----------------------------------------------------------------- states */

enum { NORMAL = 1, STRING_ST = 2, HEX = 4 };
static int State = NORMAL;

static void init_keywords();
static void init_candidates();

void yyrestart(FILE *f)
{
    static bool tables_made = false;
    if (!tables_made) {
        init_classes();
        init_keywords();
        init_candidates();
        tables_made = true;
    }
    yyin = f != nullptr ? f : stdin;
    Report_line = token_line;
    Pos = Eol = Len = 0;
    Held_at = SIZE_MAX;
    At_eof = false;
    Started = true;
    Bom_checked = false;
    Eol_again = false;
    Line_has_token = false;
    Last_lf = false;
    At_end_token = false;
    State = NORMAL;
    lineno = 1;
    eol_seen = 0;
    do_hex = 0;
    yytext = Empty_text;
    yyleng = 0;
}

/* --------------------------------------------------------------- matchers */
// Each returns the length of the match at s (n bytes to the end of the line,
// the line feed included), 0 for none.

typedef size_t Matcher(const unsigned char *s, size_t n);

static size_t run(const unsigned char *s, size_t n, size_t i, int cls)
{
    while (i < n && is(s[i], cls))
        i++;
    return i;
}

static size_t m_comment(const unsigned char *s, size_t n) // '#' ... '\n' or end of input
{
    return s[0] == '#' ? n : 0;
}

static int Kw_code; // code of the keyword m_keyword matched last

// The keywords through a perfect hash of their lower-case spelling, built at
// start-up from the keyword table: the search for multipliers under which no
// two keywords share a slot runs once. A slot holds a keyword index or -1.
static const int KW_SLOTS = 256;
static const size_t KW_LONGEST = 16;
static signed char Kw_slot[KW_SLOTS];
static unsigned Kw_mul[3];
static_assert(KW_COUNT <= SCHAR_MAX, "keyword indices are kept in signed chars");
// Each slot's keyword in lower case, its length (0: an empty slot) and code.
static struct {
    char name[KW_LONGEST];
    size_t len;
    int code;
} Kw_entry[KW_SLOTS];

static inline unsigned kw_hash(const unsigned char *s, size_t len, const unsigned *mul)
{
    unsigned h = (unsigned)len * mul[0] + (unsigned)lower(s[0]) * mul[1] + (unsigned)lower(s[len - 1]) * mul[2];
    if (len > 2)
        h += (unsigned)lower(s[1]);
    return (h ^ (h >> 8)) & (KW_SLOTS - 1);
}

// A start-up table outgrew its fixed size: the tables need a larger bound.
[[noreturn]] static void table_full(const char *what)
{
    std::fprintf(stderr, "midiasm: internal error: %s table full\n", what);
    quit(1);
}

static void init_keywords()
{
    for (unsigned m0 = 1; m0 < 64; m0++)
        for (unsigned m1 = 1; m1 < 64; m1++) {
            unsigned mul[3] = {m0 * 37, m1, m1 * 5 + 3};
            bool ok = true;
            for (int c = 0; c < KW_SLOTS; c++)
                Kw_slot[c] = -1;
            for (int i = 0; ok && Keywords[i].name != nullptr; i++) {
                const unsigned char *k = (const unsigned char *)Keywords[i].name;
                size_t len = std::strlen(Keywords[i].name);
                if (len > KW_LONGEST)
                    table_full("keyword");
                unsigned h = kw_hash(k, len, mul);
                ok = Kw_slot[h] < 0;
                Kw_slot[h] = (signed char)i;
            }
            if (ok) {
                std::memcpy(Kw_mul, mul, sizeof mul);
                for (int c = 0; c < KW_SLOTS; c++) {
                    Kw_entry[c].len = 0;
                    if (Kw_slot[c] < 0)
                        continue;
                    const Keyword &k = Keywords[Kw_slot[c]];
                    Kw_entry[c].len = std::strlen(k.name);
                    for (size_t j = 0; j < Kw_entry[c].len; j++)
                        Kw_entry[c].name[j] = (char)lower((unsigned char)k.name[j]);
                    Kw_entry[c].code = k.code;
                }
                return;
            }
        }
    table_full("keyword hash");
}

int keyword_code(const char *text, size_t len)
{
    if (len == 0 || len > KW_LONGEST)
        return -1;
    const unsigned char *s = (const unsigned char *)text;
    const auto &k = Kw_entry[kw_hash(s, len, Kw_mul)];
    if (k.len != len)
        return -1;
    for (size_t j = 0; j < len; j++)
        if (lower(s[j]) != (unsigned char)k.name[j])
            return -1;
    return k.code;
}

// The longest keyword at s. Keywords are words, words followed by '=', or
// one of "/" and ":"; a keyword shorter than the letters at s loses to the
// whole word (rule 17) in any case, so only these forms are looked up: the
// letters and the '=' after them, the letters alone, the one character.
static size_t m_keyword(const unsigned char *s, size_t n)
{
    size_t l = run(s, n, 0, C_LETTER);
    int code;
    if (l == 0) {
        code = keyword_code((const char *)s, 1);
        l = 1;
    } else if (l < n && s[l] == '=' && (code = keyword_code((const char *)s, l + 1)) >= 0) {
        l++;
    } else {
        code = keyword_code((const char *)s, l);
    }
    if (code < 0)
        return 0;
    Kw_code = code;
    return l;
}

static size_t m_decimal(const unsigned char *s, size_t n) // [+-]?[0-9]+
{
    size_t i = s[0] == '+' || s[0] == '-' ? 1 : 0;
    size_t j = run(s, n, i, C_DIGIT);
    return j > i ? j : 0;
}

static size_t m_hexnum(const unsigned char *s, size_t n) // 0x[0-9a-f]+
{
    if (n < 3 || s[0] != '0' || lower(s[1]) != 'x')
        return 0;
    size_t j = run(s, n, 2, C_HEX);
    return j > 2 ? j : 0;
}

static size_t m_bank(const unsigned char *s, size_t n) // $[1-8a-h]+
{
    size_t j = s[0] == '$' ? run(s, n, 1, C_BANK) : 0;
    return j > 1 ? j : 0;
}

static size_t m_hexbyte(const unsigned char *s, size_t n) // [0-9a-f]{1,2}
{
    if (!is(s[0], C_HEX))
        return 0;
    return n > 1 && is(s[1], C_HEX) ? 2 : 1;
}

static size_t m_note(const unsigned char *s, size_t n) // [a-g][#+b-]?[0-9]+
{
    if (!is(s[0], C_NOTE))
        return 0;
    size_t i = n > 1 && is(s[1], C_ACCID) ? 2 : 1;
    size_t j = run(s, n, i, C_DIGIT);
    return j > i ? j : 0;
}

static size_t m_quote(const unsigned char *s, size_t) { return s[0] == '"' ? 1 : 0; }

static size_t m_strrun(const unsigned char *s, size_t n) // [^"\\\n]+
{
    size_t i = 0;
    while (i < n && s[i] != '"' && s[i] != '\\' && s[i] != '\n')
        i++;
    return i;
}

// A backslash and the character after it; before a CR LF line end, both of
// its characters, so that CRLF text continues a string as LF text does.
static size_t m_escape(const unsigned char *s, size_t n)
{
    if (n < 2 || s[0] != '\\')
        return 0;
    return n >= 3 && s[1] == '\r' && s[2] == '\n' ? 3 : 2;
}

static size_t m_newline(const unsigned char *s, size_t) { return s[0] == '\n' ? 1 : 0; }

static size_t m_continue(const unsigned char *s, size_t n) // \\[ \t\r]*\n
{
    if (s[0] != '\\')
        return 0;
    size_t i = run(s, n, 1, C_BLANK);
    return i < n && s[i] == '\n' ? i + 1 : 0;
}

static size_t m_hexword(const unsigned char *s, size_t n) // [g-z][a-z]+
{
    if (!is(s[0], C_GZ))
        return 0;
    size_t j = run(s, n, 1, C_LETTER);
    return j > 1 ? j : 0;
}

static size_t m_word(const unsigned char *s, size_t n) { return run(s, n, 0, C_LETTER); }

// One character: a whole UTF-8 sequence is one, so that a report shows it.
static size_t m_any(const unsigned char *s, size_t n)
{
    int l = s[0] >= 0x80 ? utf8_length(s, (long)n) : 0;
    return l > 0 ? (size_t)l : 1;
}

/* ---------------------------------------------------------------- actions */
// Each gets the matched text and returns a token code, or MORE to go on.

static const int MORE = -1000;

typedef int Action(const char *s, size_t len);

static void set_text(const char *s, size_t len)
{
    yytext = const_cast<char *>(s);
    yyleng = (int)len;
    Held_at = (size_t)(s - Inbuf.data()) + len;
    Held_char = Inbuf[Held_at];
    Inbuf[Held_at] = '\0';
}

static void put_back_held()
{
    if (Held_at != SIZE_MAX) {
        Inbuf[Held_at] = Held_char;
        Held_at = SIZE_MAX;
    }
}

static void keep(const char *s, size_t len)
{
    if (Kept.size() + len > MAX_TOKEN)
        too_long("String");
    try {
        Kept.insert(Kept.end(), s, s + len);
    } catch (const std::bad_alloc &) {
        out_of_memory();
    }
}

static void kept_text()
{
    keep("", 1);
    yytext = Kept.data();
    yyleng = (int)Kept.size() - 1;
}

// Digits of a number that always fits a long, whatever the digits.
static const size_t SAFE_DIGITS = sizeof(long) >= 8 ? 18 : 9;

// Decimal and hex values beyond a long read as the nearest long, and set
// *unfit; a caller to whom the value matters reports it.
static long decimal_value(const char *s, int *unfit)
{
    *unfit = 0;
    bool neg = *s == '-';
    if (*s == '+' || *s == '-')
        s++;
    size_t n = 0;
    while (s[n] >= '0' && s[n] <= '9')
        n++;
    if (n <= SAFE_DIGITS) { // cannot overflow: no test per digit
        unsigned long v = 0;
        for (size_t i = 0; i < n; i++)
            v = v * 10 + (unsigned)(s[i] - '0');
        return neg ? (long)(0UL - v) : (long)v;
    }
    unsigned long limit = neg ? (unsigned long)LONG_MAX + 1 : (unsigned long)LONG_MAX;
    unsigned long v = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        unsigned d = (unsigned)(*s - '0');
        if (v > (limit - d) / 10) {
            *unfit = 1;
            return neg ? LONG_MIN : LONG_MAX;
        }
        v = v * 10 + d;
    }
    return neg ? (long)(0UL - v) : (long)v;
}

static long hex_value(const char *s, int *unfit)
{
    unsigned long v = std::strtoul(s, nullptr, 16); // ULONG_MAX beyond it
    *unfit = v > (unsigned long)LONG_MAX;
    return *unfit ? LONG_MAX : (long)v;
}

// A comment on a line of its own goes with its line feed; behind a token the
// line feed stays, to end that record's line.
static int a_comment(const char *s, size_t len)
{
    if (s[len - 1] != '\n')
        return MORE;
    if (Line_has_token) {
        Pos--;
        return MORE;
    }
    if (Comment_hook != nullptr)
        (*Comment_hook)(s, len - 1, lineno);
    lineno++;
    return MORE;
}

static int a_keyword(const char *s, size_t len)
{
    set_text(s, len);
    return Kw_code;
}

static int a_decimal(const char *s, size_t len)
{
    set_text(s, len);
    yyval = decimal_value(yytext, &yyval_unfit);
    return INT;
}

static int a_hexnum(const char *s, size_t len)
{
    set_text(s, len);
    yyval = hex_value(yytext + 2, &yyval_unfit);
    return INT;
}

static int a_bank(const char *s, size_t len)
{
    set_text(s, len);
    yyval = bankno(yytext + 1, yyleng - 1);
    yyval_unfit = 0;
    return INT;
}

static int a_hexbyte(const char *s, size_t len)
{
    set_text(s, len);
    yyval_unfit = 0;
    yyval = len == 1 ? hex_digit((unsigned char)s[0])
                     : hex_digit((unsigned char)s[0]) * 16 + hex_digit((unsigned char)s[1]);
    return INT;
}

static int a_note(const char *s, size_t len)
{
    set_text(s, len);
    return NOTEVAL;
}

static int a_open_string(const char *, size_t)
{
    State = STRING_ST;
    Kept.clear();
    return MORE;
}

static int a_keep(const char *s, size_t len)
{
    keep(s, len);
    return MORE;
}

static int a_close_string(const char *s, size_t len)
{
    keep(s, len);
    State = NORMAL;
    kept_text();
    return STRING;
}

static int a_escape(const char *s, size_t len)
{
    keep(s, len);
    if (s[len - 1] == '\n')
        lineno++;
    return MORE;
}

static int a_unterminated(const char *s, size_t len)
{
    error("unterminated string");
    keep(s, len);
    lineno++;
    eol_seen = 1;
    State = NORMAL;
    kept_text();
    return EOL;
}

static int a_continuation(const char *, size_t)
{
    lineno++;
    return MORE;
}

static int a_line_end(const char *s, size_t len)
{
    set_text(s, len);
    lineno++;
    eol_seen = 1;
    State = NORMAL;
    return EOL;
}

static int a_end_hex(const char *s, size_t len)
{
    set_text(s, len);
    State = NORMAL;
    return ERR;
}

static int a_unrecognised(const char *s, size_t len)
{
    set_text(s, len);
    return ERR;
}

/* ------------------------------------------------------------- rule table */

// What a rule's match can begin with: a character class, some single
// characters, or anything (ANY) / anything but a line feed, quote or
// backslash (STRCHAR).
enum { ANY = 0x100, STRCHAR = 0x200 };

struct Rule {
    int states;
    int first_class;         // C_* classes, ANY or STRCHAR
    const char *first_chars; // further possible first characters
    Matcher *match;
    Action *action;
};

// ORDER: priority order; between matches of the same length the rule listed
// first wins. Blanks outside strings are skipped in yylex() before the table
// is consulted: no rule starts with a blank there.
static const Rule Rules[] = {
    /*  1 */ {NORMAL | HEX, 0, "#", m_comment, a_comment},
    /*  2 */ {NORMAL, C_LETTER, "/:", m_keyword, a_keyword},
    /*  3 */ {NORMAL, C_DIGIT, "+-", m_decimal, a_decimal},
    /*  4 */ {NORMAL, 0, "0", m_hexnum, a_hexnum},
    /*  5 */ {NORMAL, 0, "$", m_bank, a_bank},
    /*  6 */ {HEX, C_HEX, "", m_hexbyte, a_hexbyte},
    /*  7 */ {NORMAL, C_NOTE, "", m_note, a_note},
    /*  8 */ {NORMAL | HEX, 0, "\"", m_quote, a_open_string},
    /*  9 */ {STRING_ST, STRCHAR, "", m_strrun, a_keep},
    /* 10 */ {STRING_ST, 0, "\"", m_quote, a_close_string},
    /* 11 */ {STRING_ST, 0, "\\", m_escape, a_escape},
    /* 12 */ {STRING_ST, 0, "\n", m_newline, a_unterminated},
    /* 13 */ {NORMAL | HEX, 0, "\\", m_continue, a_continuation},
    /* 14 */ {NORMAL | HEX, 0, "\n", m_newline, a_line_end},
    /* 15 */ {HEX, C_GZ, "", m_hexword, a_end_hex},
    /* 16 */ {HEX, ANY, "", m_any, a_end_hex},
    /* 17 */ {NORMAL, C_LETTER, "", m_word, a_unrecognised},
    /* 18 */ {NORMAL, ANY, "", m_any, a_unrecognised},
};
static const int NRULES = (int)(sizeof Rules / sizeof Rules[0]);
static_assert(NRULES <= SCHAR_MAX, "rule numbers are kept in signed chars");

// For each state and first byte, the rules worth trying, in priority order
// (-1 ends the list). Only saves time: a rule left out could not match.
static const int MAXCAND = 8;
static signed char Cand[3][256][MAXCAND];

static int state_index(int st) { return st == NORMAL ? 0 : st == STRING_ST ? 1 : 2; }

static bool can_start(const Rule &r, unsigned char c)
{
    if (r.first_class & ANY)
        return true;
    if (r.first_class & STRCHAR)
        return c != '"' && c != '\\' && c != '\n';
    if (is(c, r.first_class & 0xFF))
        return true;
    return c != '\0' && std::strchr(r.first_chars, c) != nullptr;
}

static void init_candidates()
{
    static const int states[3] = {NORMAL, STRING_ST, HEX};
    for (int si = 0; si < 3; si++)
        for (int c = 0; c < 256; c++) {
            int k = 0;
            for (int r = 0; r < NRULES; r++)
                if ((Rules[r].states & states[si]) && can_start(Rules[r], (unsigned char)c)) {
                    if (k + 1 >= MAXCAND)
                        table_full("rule candidate");
                    Cand[si][c][k++] = (signed char)r;
                }
            Cand[si][c][k] = -1;
        }
}

/* ------------------------------------------------------------------ yylex */

void unlex_eol() { Eol_again = eol_seen != 0; }

int token_line()
{
    if (eol_seen || (At_end_token && Last_lf && lineno > 1))
        return lineno - 1;
    return lineno;
}

const char *line_ahead(size_t *len)
{
    if (!Started || !Bom_checked || Eol_again || do_hex || State != NORMAL || Line_has_token)
        return nullptr;
    put_back_held();
    eol_seen = 0; // a report while the line is read or in hand belongs to it
    if (Pos == Eol)
        next_line();
    *len = Eol - Pos;
    return Inbuf.data() + Pos;
}

static char Newline_text[2] = "\n";

void line_taken()
{
    At_end_token = false;
    Pos = Eol;
    lineno++;
    eol_seen = 1;
    Line_has_token = false;
    yytext = Newline_text;
    yyleng = 1;
}

static const char Bom[] = "\xEF\xBB\xBF";

int yylex()
{
    if (Eol_again) { // the text of the line end is still in place
        Eol_again = false;
        eol_seen = 1;
        return EOL;
    }
    if (do_hex) {
        State = HEX;
        do_hex = 0;
    }
    eol_seen = 0;
    At_end_token = false;
    if (!Started)
        yyrestart(yyin);
    put_back_held();

    for (;;) {
        if (Pos == Eol)
            next_line();
        if (!Bom_checked) { // a UTF-8 byte order mark before the first line
            Bom_checked = true;
            if (Eol - Pos >= 3 && std::memcmp(Inbuf.data() + Pos, Bom, 3) == 0)
                Pos += 3;
            continue;
        }
        if (Pos == Eol) { // end of input
            yytext = Empty_text;
            yyleng = 0;
            if (State == STRING_ST) {
                error("EOF in string");
                State = NORMAL;
            }
            At_end_token = true;
            return TOK_EOF;
        }
        const unsigned char *s = (const unsigned char *)Inbuf.data() + Pos;
        size_t n = Eol - Pos;
        if (State != STRING_ST && is(s[0], C_BLANK)) { // a blank separates tokens and is skipped
            Pos++;
            continue;
        }

        if (State == NORMAL && Fast_paths) {
            // The commonest tokens, decided as the rule table decides them:
            // a number (longest: decimal, unless "0x" and a hex digit make a
            // longer hex number), a word that is a keyword or not (unless a
            // note name can start there), a line end. It must match rules
            // 2, 3, 4, 7, 14 and 17 of the table below; the scanner's table
            // test and tests/midiasm/fast_paths_test.cpp (every input with
            // Fast_paths on and off) compare the two.
            unsigned char c = s[0];
            if (is(c, C_DIGIT)) {
                size_t l = run(s, n, 1, C_DIGIT);
                if (!(c == '0' && l == 1 && n > 2 && lower(s[1]) == 'x' && is(s[2], C_HEX))) {
                    Pos += l;
                    Line_has_token = true;
                    return a_decimal((const char *)s, l);
                }
            } else if (is(c, C_LETTER) && !(is(c, C_NOTE) && n > 1 && is(s[1], C_ACCID | C_DIGIT))) {
                size_t l = m_keyword(s, n);
                int tok = Kw_code;
                if (l == 0) {
                    l = run(s, n, 1, C_LETTER);
                    tok = ERR;
                }
                Pos += l;
                set_text((const char *)s, l);
                Line_has_token = true;
                return tok;
            } else if (c == '\n') {
                Pos++;
                Line_has_token = false;
                return a_line_end((const char *)s, 1);
            }
        }

        int best = -1;
        size_t bestlen = 0;
        for (const signed char *r = Cand[state_index(State)][s[0]]; *r >= 0; r++) {
            size_t len = Rules[*r].match(s, n);
            if (len > bestlen) {
                bestlen = len;
                best = *r;
            }
        }
        if (best < 0) { // only a backslash that ends the input inside a string
            error("unterminated string");
            State = NORMAL;
            Pos++;
            continue;
        }
        Pos += bestlen;
        int tok = Rules[best].action((const char *)s, bestlen);
        if (tok != MORE) {
            Line_has_token = tok != EOL;
            return tok;
        }
    }
}

} // namespace midiasm
