// SPDX-License-Identifier: MIT
// midiasm: reads the MIDI text notation and writes the Standard MIDI File it
// describes. This unit holds the track translator (the driver is main.cpp):
// translate() reads the header line and hands over to the
// writer's mfwrite(), which calls mywritetrack() once per announced track;
// that reads one track block record by record from the scanner (yylex) and
// writes each record with one call of the writer's event functions.
//
// Every report goes through report() (report.h), which puts the file name
// and line in front. Range errors name the field, the value given and the
// value written: the event is still written, with the nearest valid value
// standing in so that the file stays a valid MIDI file. Syntax errors are
// reported through prs_error() with what was expected and the offending
// token; inside a track block the record is then
// abandoned by throwing erjump, caught by the track loop, which goes on with
// the next line. Only plain values are live across that throw. Every report
// counts: a run that reported anything ends with status 1, after the file
// has been written all the same.
#include "midiasm.h"

#include "midiasmlex.h"
#include "midifile.h"
#include "notation.h"
#include "portable.h"
#include "report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace midiasm {

FILE *F = nullptr;
static int Format = 0; // from the header line
static int Ntrks = 0;  // from the header line

static unsigned char data[5]; // data bytes of the current channel or fixed-size meta event
static int chan;              // channel of the current record, 0-based

// The data-field buffer, shared by every data field of the run; it only grows.
static std::vector<unsigned char> buffer;
static long bufsiz = 0; // usable size of buffer
static long buflen = 0; // bytes of the current data field

static int err_cont = 0; // inside a track block: an error abandons the record
static bool Mbt_seen = false;   // a record's time was given as measure:beat:tick
static bool Time_hinted = false; // the hint on time options was given
struct erjump {};        // thrown to the resume point of the track loop

// Track blocks: how many began, whether the input ended before one was due,
// and whether the "MTrk" line of the next one has been read already (it
// ended a track that lacked its "TrkEnd").
static int Blocks = 0;
static bool Input_ended = false;
static bool Mtrk_read = false;
// Blocks beyond the header's count are read for their reports and count,
// but not written: the header's count is the file's.
static bool Discarding = false;

// The track's "Meta TrkEnd" record, if any: its end of track is written
// after the track's last event, at the later of the two times.
static bool End_given = false;
static long End_time = 0;

// Largest number a variable-length quantity of 4 bytes holds.
static const unsigned long MAX_VARLEN = 0x0FFFFFFF;

// putc_unlocked: one thread, and every byte of the file passes here.
int fileputc(unsigned char c) { return putc_unlocked(c, F); }

/* ---------------------------------------------------- reports and resync */

// What a report says was written in place of a value, `v`. Under -s
// nothing is written: the words say what would have been, and claim no file.
static const char *written_as(const char *v)
{
    static char buf[64];
    std::snprintf(buf, sizeof buf, Strict ? "would be written as %s" : "%s written", v);
    return buf;
}

static const char *written_as(long v)
{
    char num[24];
    std::snprintf(num, sizeof num, "%ld", v);
    return written_as(num);
}

// The same words for what was done to an event: "written with ...", or
// under -s "would be written with ...".
static const char *done(const char *plain, const char *strict) { return Strict ? strict : plain; }

// Reports a problem at the token in hand and shows that token (not a line
// end or the end of the input).
static void report_at(const char *msg)
{
    bool show = yyleng > 0 && yytext[0] != '\n';
    report(msg, nullptr, show ? yytext : nullptr, yyleng, nullptr);
}

// After a report, skips the rest of the line, however long; inside a track
// block the record is then abandoned: this is the one place that decides
// so. A problem found on the line end itself skips nothing: the next line
// is read as usual.
static void drop_record()
{
    while (!eol_seen) {
        int tok = yylex();
        if (tok == TOK_EOF)
            break;
    }
    if (err_cont)
        throw erjump();
}

// Reports a syntax problem at the token in hand and drops the record.
static void prs_error(const char *msg)
{
    report_at(msg);
    drop_record();
}

// A syntax error: `what` was expected at the token in hand.
static void expected(const char *what)
{
    char msg[120];
    std::snprintf(msg, sizeof msg, "Syntax error: %s expected", what);
    prs_error(msg);
}

// The spelling of a keyword or field name by its token code: the first, the
// short one, of the table.
static const char *spelling(int code)
{
    for (int i = 0; i < KW_COUNT; i++)
        if (Keywords[i].code == code)
            return Keywords[i].name;
    return "?";
}

// The field name of the field in hand, for reports. It is a keyword's
// letters and its '=': nothing to escape, only to cut to the buffer.
static char Field_name[16];

static void keep_field_name()
{
    size_t n = (size_t)yyleng < sizeof Field_name - 1 ? (size_t)yyleng : sizeof Field_name - 1;
    std::memcpy(Field_name, yytext, n);
    Field_name[n] = '\0';
}

// The value of the field in hand is the token in hand up to the next
// yylex(), which comes only after any report on it: its text is made only
// for a report. After getint() found no number it shows as nothing.
static bool Value_missing = false;

static void keep_value() { Value_missing = false; }

static const char *value_text() { return Value_missing ? "" : shown(yytext, yyleng); }

// What a report on a missing number found instead.
static const char *found_instead(int tok)
{
    static char buf[80];
    if (tok == EOL)
        return "found the end of the line";
    if (tok == TOK_EOF)
        return "found the end of the input";
    std::snprintf(buf, sizeof buf, "found %s", shown(yytext, yyleng));
    return buf;
}

// The record must end here. The end of the input also ends it, so that a
// last line without its line feed is not garbage.
static void checkeol()
{
    if (eol_seen)
        return;
    int tok = yylex();
    if (tok != EOL && tok != TOK_EOF)
        prs_error("Garbage deleted");
}

/* ---------------------------------------------------------- field readers */

// A number; in its place a line end stays the record's end, so the next
// line is not read as the rest of this record.
// The report of getint() when the token `tok` in hand is no number; 0.
static long getint_failed(const char *what, int tok)
{
    char msg[80];
    std::snprintf(msg, sizeof msg, "Integer expected for %s", what);
    report(msg, found_instead(tok), nullptr, 0, nullptr);
    if (tok == EOL)
        unlex_eol();
    yyval = 0;
    Value_missing = true;
    return 0;
}

static long getint(const char *what)
{
    int tok = yylex();
    if (tok != INT)
        return getint_failed(what, tok);
    keep_value();
    return yyval;
}

static long in_range(long v, long lo, long hi, const char *msg);

// A byte of a meta event: 0..255, or -128..-1 as the printer writes the
// bytes 0x80..0xFF (signed). Outside, the nearest is written. `v` is the
// value in hand; a missing one (reported already) is 0.
static long byte_value(long v, const char *words)
{
    Field_name[0] = '\0';
    return Value_missing ? 0 : in_range(v, -128, 255, words);
}

static long getbyte(const char *what, const char *words) { return byte_value(getint(what), words); }

// Reads the field name and the number after it; a missing name or number is
// a syntax error that says which.
static long field(int code)
{
    if (yylex() != code)
        expected(spelling(code));
    keep_field_name();
    if (yylex() != INT) {
        char what[40];
        std::snprintf(what, sizeof what, "number after %s", Field_name);
        expected(what);
    }
    keep_value();
    return yyval;
}

// A number read without a field name, for a range report.
static long bare_number()
{
    Field_name[0] = '\0';
    keep_value();
    return yyval;
}

// The value of a field (the last one read), or after `msg` the nearest
// value in lo..hi: the file must not get a byte of 0x80 or more as a data
// byte. The report names the field, the value given and the one written.
static long in_range(long v, long lo, long hi, const char *msg)
{
    if (v >= lo && v <= hi)
        return v;
    long w = v < lo ? lo : hi;
    char found[160];
    std::snprintf(found, sizeof found, "%s%s, %s", Field_name, value_text(), written_as(w));
    report(msg, found, nullptr, 0, nullptr);
    return w;
}

/* ----------------------------------------------------- channel records */

// The fields of each channel record after its channel, in their order, with
// the ranges their values must lie in: the one table that event() and
// fast_line() both read, so that a rule changed here holds on both paths.
struct Chan_field {
    int code;        // the field name's token: CH, NOTE, VAL, CON or PROG
    long lo, hi;     // the values the field may take
    const char *msg; // the report of a value outside them
};

static constexpr Chan_field Ch_field = {CH, 1, 16, "Chan must be between 1 and 16"};
static constexpr Chan_field Note_field = {NOTE, 0, 127, "Note must be between 0 and 127"};
static constexpr Chan_field Val_field = {VAL, 0, 127, "Value must be between 0 and 127"};
static constexpr Chan_field Con_field = {CON, 0, 127, "Controller must be between 0 and 127"};
static constexpr Chan_field Prog_field = {PROG, 0, 127, "Program number must be between 0 and 127"};
static constexpr Chan_field Bend_field = {VAL, 0, 16383, "Value must be between 0 and 16383"};

struct Chan_record {
    int status; // the keyword's token: its status byte
    int nfields;
    Chan_field fields[2];
};

// By status byte: 0x80 first, one every 16.
static constexpr Chan_record Chan_records[] = {
    {NOTEOFF, 2, {Note_field, Val_field}}, {NOTEON, 2, {Note_field, Val_field}},
    {POPR, 2, {Note_field, Val_field}},    {PAR, 2, {Con_field, Val_field}},
    {PRCH, 1, {Prog_field, {}}},           {CHPR, 1, {Val_field, {}}},
    {PB, 1, {Bend_field, {}}},
};
constexpr bool by_status()
{
    for (int i = 0; i < 7; i++)
        if (Chan_records[i].status != NOTEOFF + 16 * i)
            return false;
    return sizeof Chan_records / sizeof Chan_records[0] == 7;
}
static_assert(by_status(), "one record per channel status, in order");

// The record of a channel keyword's token, null for any other token.
static inline const Chan_record *chan_record(int tok)
{
    if (tok < NOTEOFF || tok > PB || (tok & 0x0F) != 0)
        return nullptr;
    return &Chan_records[(tok - NOTEOFF) >> 4];
}

// The data bytes of the record's values: one a field, and a pitch bend's
// 14 bits as its low and high 7; their count.
static int chan_bytes(const Chan_record &r, const long *v, unsigned char *bytes)
{
    if (r.status == PB) {
        bytes[0] = (unsigned char)(v[0] & 0x7F);
        bytes[1] = (unsigned char)(v[0] >> 7);
        return 2;
    }
    for (int i = 0; i < r.nfields; i++)
        bytes[i] = (unsigned char)v[i];
    return r.nfields;
}

// A note field's value: a number or a note name.
static long note_field()
{
    long v = 0;
    int tok = yylex();
    if (tok != NOTE)
        expected(spelling(NOTE));
    keep_field_name();
    tok = yylex();
    if (tok == INT)
        v = yyval;
    else if (tok == NOTEVAL)
        v = note_value(yytext);
    else if (tok == EOL || tok == TOK_EOF)
        expected("note number or name");
    else
        prs_error("Syntax error: bad note name");
    keep_value();
    return v;
}

// Reads the field `f` and gives its value, the nearest in range after a report.
static long chan_field(const Chan_field &f)
{
    return in_range(f.code == NOTE ? note_field() : field(f.code), f.lo, f.hi, f.msg);
}

// The sequence number: "v=" and a number, or the number alone as the
// printer writes it.
static void get16val()
{
    int tok = yylex();
    Field_name[0] = '\0';
    if (tok == VAL) {
        keep_field_name();
        tok = yylex();
    }
    if (tok != INT)
        expected("number");
    keep_value();
    long v = in_range(yyval, 0, 65535, "Value must be between 0 and 65535");
    data[0] = (unsigned char)((v >> 8) & 0xFF);
    data[1] = (unsigned char)(v & 0xFF);
}

/* ------------------------------------------------------------ data fields */

// Makes the buffer hold at least `need` bytes. The capacity doubles as it
// grows, so a long field is not copied over and over.
static void growbuf(long need)
{
    if (need <= bufsiz)
        return;
    long n = bufsiz + 128;
    if (n < need)
        n = (need + 127) / 128 * 128;
    try {
        if ((size_t)n > buffer.capacity())
            buffer.reserve(buffer.capacity() * 2 > (size_t)n ? buffer.capacity() * 2 : (size_t)n);
        buffer.resize((size_t)n);
    } catch (const std::bad_alloc &) {
        fail("Out of memory");
        quit(1);
    } catch (const std::length_error &) {
        fail("Out of memory");
        quit(1);
    }
    bufsiz = n;
}

static void addbyte(unsigned char b)
{
    if (buflen >= bufsiz)
        growbuf(bufsiz + 128);
    buffer[(size_t)buflen++] = b;
}

// Decodes the string token in hand (escapes and continuations) into buffer.
static void string_bytes()
{
    long n = yyleng - 1; // without the closing quote
    growbuf(n);
    const char *s = yytext;
    long i = 0;
    while (i < n) {
        char c = s[i++];
        if (c != '\\') {
            buffer[(size_t)buflen++] = (unsigned char)c;
            continue;
        }
        if (i >= n)
            break;
        c = s[i++];
        switch (c) {
        case 'n': buffer[(size_t)buflen++] = 0x0A; break;
        case 'r': buffer[(size_t)buflen++] = 0x0D; break;
        case 't': buffer[(size_t)buflen++] = 0x09; break;
        case '0': buffer[(size_t)buflen++] = 0x00; break;
        case 'x': {
            // Exactly two hex digits; anything less is no byte.
            int hi = i < n ? hex_digit((unsigned char)s[i]) : -1;
            int lo = i + 1 < n ? hex_digit((unsigned char)s[i + 1]) : -1;
            if (hi < 0 || lo < 0)
                prs_error("Illegal \\x in string");
            buffer[(size_t)buflen++] = (unsigned char)(hi * 16 + lo);
            i += 2;
            break;
        }
        case '\n':
        case '\r':
            while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
                i++;
            break;
        default: buffer[(size_t)buflen++] = (unsigned char)c; break;
        }
    }
}

// The data of a text meta event written without quotes is hex bytes, as in
// any data field; when its hex digits also read as words ("cafe", "a bad
// face": no digit among them) the text was most likely meant, and a note
// at the line names the quoted form. The words are kept as written, a blank
// where the input had one, up to what a note shows.
static const size_t WORDS_SHOWN = 40;

static void note_hex_words(int line, const std::string &words, bool cut)
{
    std::string bytes;
    for (long i = 0; i < buflen && i < 8; i++) {
        char b[4];
        std::snprintf(b, sizeof b, i > 0 ? " %02x" : "%02x", buffer[(size_t)i]);
        bytes += b;
    }
    if (buflen > 8)
        bytes += " ...";
    const char *dots = cut ? "..." : "";
    std::string msg = words + dots + " is read as the hex bytes " + bytes + "; write \"" + words + dots +
                      "\" for the text";
    note_on_line(line, msg.c_str());
}

// Reads a data field, a string or hex bytes up to the end of the line, into
// buffer and buflen. With `empty_ok` the line may end at once: no bytes, as
// the printer writes an empty hex field. `text_kind`: the data of a text
// meta event.
static void gethex(bool empty_ok, bool text_kind = false)
{
    buflen = 0;
    do_hex = 1;
    int line = token_line();
    int tok = yylex();
    if (empty_ok && (tok == EOL || tok == TOK_EOF))
        return;
    if (tok == STRING) {
        string_bytes();
    } else if (tok == INT) {
        bool words_only = text_kind, cut = false;
        std::string words;
        const char *end = nullptr; // where the last hex byte's text ended
        int end_line = 0;
        while (tok == INT) {
            if ((unsigned long)buflen > MAX_VARLEN)
                prs_error("Data field too long");
            addbyte((unsigned char)(yyval & 0xFF));
            if (words_only) {
                for (int i = 0; i < yyleng; i++)
                    words_only = words_only && !(yytext[i] >= '0' && yytext[i] <= '9');
                if (words_only && words.size() < WORDS_SHOWN) {
                    if (!words.empty() && !(yytext == end && lineno == end_line))
                        words += ' ';
                    words.append(yytext, (size_t)yyleng);
                } else if (words_only) {
                    cut = true;
                }
                end = yytext + yyleng;
                end_line = lineno;
            }
            tok = yylex();
        }
        if (tok != EOL && tok != TOK_EOF)
            prs_error("Unknown hex input");
        if (words_only)
            note_hex_words(line, words, cut);
    } else {
        prs_error("String or hex input expected");
    }
    if ((unsigned long)buflen > MAX_VARLEN)
        prs_error("Data field too long");
}

/* --------------------------------------------------------- event records */

/* ------------------------------------------------- the other bar reckoning */

// Measure times are also read, alongside, with the other bar reckoning than
// the run's (per-track time base or whole-file bars), so that the hint on
// -g is given only where the other one would read the line in order. With
// whole-file bars the other is the time base carried from track to track,
// kept here; without, it is the whole file's signatures, which only
// wholefile_at_measure() reads back.
struct Time_base {
    int m0, measure, beat;
    long t0;
};
static Time_base Other_base; // the carried time base, when Wholefile
static long Other_prev;      // the time of the track's last event by the other reckoning
static long Other_t;         // the record in hand's time by the other reckoning

static Time_base base_now() { return Time_base{M0, Measure, Beat, T0}; }

static void base_set(const Time_base &b)
{
    M0 = b.m0;
    Measure = b.measure;
    Beat = b.beat;
    T0 = b.t0;
}

// Sets Other_t for a measure time m:b:k.
static void other_time(long m, long b, long k)
{
    Time_base mine = base_now();
    if (Wholefile)
        base_set(Other_base);
    else
        wholefile_at_measure(m);
    Other_t = mbt_to_ticks(m, b, k);
    base_set(mine);
}

// A time signature, by its bytes, at the other reckoning's time.
static void other_timesig(const unsigned char *b)
{
    if (Wholefile) {
        Time_base mine = base_now();
        base_set(Other_base);
        timesig_update(Other_prev, (signed char)b[0], denom_of_exponent((signed char)b[1]));
        Other_base = base_now();
        base_set(mine);
    } else {
        wholefile_timesig(Other_prev, (signed char)b[0], (signed char)b[1]);
    }
}

// Steps the other reckoning to the record in hand: true when its time goes
// back there too.
static bool other_step()
{
    if (Other_t < Other_prev)
        return true;
    unsigned long d = (unsigned long)Other_t - (unsigned long)Other_prev;
    Other_prev = (long)((unsigned long)Other_prev + (d > MAX_VARLEN ? MAX_VARLEN : d));
    return false;
}

/* ------------------------------------------------------------ delta times */

// One mistyped time (a measure of 99999999) sets every later time of its
// track back: the first is reported, the rest of the run in one note when
// it ends.
static int Back_line = 0;  // the line of the run's report; 0: no run
static long Back_more = 0; // events of the run after that one
static int Back_last = 0;  // the line of the last of them

static void back_run_end()
{
    if (Back_line != 0 && Back_more > 0) {
        char msg[120];
        std::snprintf(msg, sizeof msg, "%ld more event%s up to line %d written with delta time 0", Back_more,
                      Back_more == 1 ? "" : "s", Back_last);
        note_on_line(Back_line, msg);
    }
    Back_line = 0;
    Back_more = 0;
}

// Delta time of an event at tick t; *prev is the time of the previous event
// in the file. A time going backwards is written with delta 0, a gap too
// long for a 4-byte variable-length number with the longest one; *prev
// follows the time actually written.
static unsigned long take_delta(long t, long *prev)
{
    bool other_back = other_step();
    if (t < *prev) {
        if (Back_line != 0) {
            Back_more++;
            Back_last = token_line();
            return 0;
        }
        char found[80];
        std::snprintf(found, sizeof found, "tick %ld after tick %ld", t, *prev);
        // Measure times read with the other bar reckoning than they were
        // printed with go backwards at a track's start: say so once, where
        // the other reckoning reads the line in order.
        const char *hint = nullptr;
        if (Mbt_seen && !Time_hinted && !other_back)
            hint = Wholefile ? "a text printed by mididis -t without -g is read by midiasm without -g"
                             : "a text printed by mididis -t -g is read by midiasm -g";
        Time_hinted = Time_hinted || hint != nullptr;
        report(done("Time lower than the previous event's: written with delta time 0",
                    "Time lower than the previous event's: would be written with delta time 0"),
               found, nullptr, 0, hint);
        Back_line = token_line();
        return 0;
    }
    back_run_end();
    unsigned long d = (unsigned long)t - (unsigned long)*prev;
    if (d > MAX_VARLEN) {
        char found[40];
        std::snprintf(found, sizeof found, "delta time %lu", d);
        report(done("Delta time above 268435455: written as 268435455",
                    "Delta time above 268435455: would be written as 268435455"),
               found, nullptr, 0, nullptr);
        d = MAX_VARLEN;
    }
    *prev = (long)((unsigned long)*prev + d);
    return d;
}

static void write_channel(long t, long *prev, int status, int count)
{
    unsigned long delta = take_delta(t, prev);
    if (!Discarding)
        mf_w_midi_event(delta, (unsigned)status, (unsigned)chan, data, (unsigned long)count);
}

static void write_meta(long t, long *prev, int type, unsigned char *bytes, long count)
{
    unsigned long delta = take_delta(t, prev);
    if (!Discarding)
        mf_w_meta_event(delta, (unsigned char)type, bytes, (unsigned long)count);
}

// The time base follows a time signature by the bytes written at the time
// written, as mididis reads them back (signed bytes). The whole file's
// signatures are kept, however many a text holds.
static void timesig_bytes(long t, const unsigned char *b)
{
    try {
        other_timesig(b);
        if (Wholefile)
            wholefile_timesig(t, (signed char)b[0], (signed char)b[1]);
        else
            timesig_update(t, (signed char)b[0], denom_of_exponent((signed char)b[1]));
    } catch (const std::bad_alloc &) {
        fail("Out of memory");
        quit(1);
    }
}

// The track's end of track, when a "Meta TrkEnd" record gave one.
static void write_end(long *prev)
{
    if (!End_given)
        return;
    End_given = false;
    Other_t = Other_prev;
    write_meta(End_time > *prev ? End_time : *prev, prev, 0x2F, buffer.data(), 0);
}

// SysEx: the first data byte is the event's status byte, which must be 0xF0
// or 0xF7; a missing one is put in front. Arb: the data is what follows the
// status byte 0xF7, as the printer writes it, so any bytes and none at all
// read back.
static void write_sysex(long t, long *prev, int keyword)
{
    if (keyword == SYSEX && buflen == 0) {
        error(done("SysEx without data bytes: nothing written", "SysEx without data bytes: nothing would be written"));
        return;
    }
    if (keyword == ARB || (buffer[0] != 0xF0 && buffer[0] != 0xF7)) {
        if (keyword == SYSEX) {
            char found[24];
            std::snprintf(found, sizeof found, "found %02x", buffer[0]);
            report(done("SysEx data must begin with F0 or F7: F0 put in front",
                        "SysEx data must begin with F0 or F7: F0 would be put in front"),
                   found, nullptr, 0, nullptr);
        }
        growbuf(buflen + 1);
        for (long i = buflen; i > 0; i--)
            buffer[(size_t)i] = buffer[(size_t)i - 1];
        buffer[0] = keyword == SYSEX ? 0xF0 : 0xF7;
        buflen++;
    }
    unsigned long delta = take_delta(t, prev);
    if (!Discarding)
        mf_w_sysex_event(delta, buffer.data(), (unsigned long)buflen);
}

// The time of the record in hand as it was given, for a report that it is
// beyond a long: as much of it as a report shows, and more.
static std::string Time_text;

static void time_text_add()
{
    const size_t most = 64;
    if (Time_text.size() < most)
        Time_text.append(yytext, std::min((size_t)yyleng, most - Time_text.size()));
}

// A time beyond a long, as given or as computed, would be written as
// another one: it is reported and the record dropped.
static void time_too_large()
{
    report("Time too large", shown(Time_text.data(), (long)Time_text.size()), nullptr, 0, nullptr);
    drop_record();
}

// One event record; `first` is the number that began the line, the token
// in hand.
static void event(long first, long *prev)
{
    long t = first;
    Other_t = first;
    Time_text.clear();
    time_text_add();
    bool unfit = yyval_unfit != 0;
    int tok = yylex();
    if (tok == SEPARATOR) {
        Mbt_seen = true;
        long bk[2]; // the beat and the tick
        for (int i = 0; i < 2; i++) {
            time_text_add(); // the separator
            if (yylex() != INT)
                prs_error("Illegal time value");
            bk[i] = yyval;
            unfit = unfit || yyval_unfit != 0;
            time_text_add();
            if (i == 0 && yylex() != SEPARATOR)
                prs_error("Illegal time value");
        }
        if (unfit)
            time_too_large();
        other_time(first, bk[0], bk[1]);
        if (Wholefile)
            wholefile_at_measure(first);
        if (!mbt_to_ticks_checked(first, bk[0], bk[1], &t))
            time_too_large();
        tok = yylex();
    } else if (unfit) {
        time_too_large();
    }

    if (const Chan_record *r = chan_record(tok)) {
        chan = (int)chan_field(Ch_field) - 1;
        long v[2];
        for (int i = 0; i < r->nfields; i++)
            v[i] = chan_field(r->fields[i]);
        write_channel(t, prev, tok, chan_bytes(*r, v, data));
        checkeol();
        return;
    }
    switch (tok) {
    case SYSEX:
    case ARB:
        gethex(true);
        write_sysex(t, prev, tok);
        break;
    case META: {
        int type = 0;
        tok = yylex();
        if (tok == TRKEND) { // the track's end: written after its last event
            End_time = End_given && End_time > t ? End_time : t;
            End_given = true;
            break;
        }
        if (tok == INT) {
            type = (int)in_range(bare_number(), 0, 127, "Meta type must be between 0 and 127");
        } else if (tok >= TEXT && tok <= UNREC)
            type = tok - META_BASE;
        else
            prs_error("Illegal Meta type");
        gethex(tok == INT, type >= 0x01 && type <= 0x0F); // a named text type always has its string
        write_meta(t, prev, type, buffer.data(), buflen);
        if (type == 0x58 && buflen == 4) // as mididis reads it: a time signature
            timesig_bytes(*prev, buffer.data());
        break;
    }
    case SEQNR:
        get16val();
        write_meta(t, prev, 0x00, data, 2);
        break;
    case TEMPO: {
        if (yylex() != INT)
            expected("number");
        long v = in_range(bare_number(), 0, 0xFFFFFF, "Tempo must be between 0 and 16777215");
        unsigned long delta = take_delta(t, prev);
        if (!Discarding)
            mf_w_tempo(delta, (unsigned long)v);
        break;
    }
    case SMPTE:
        for (int i = 0; i < 5; i++)
            data[i] = (unsigned char)(getbyte("SMPTE", "SMPTE byte must be between -128 and 255") & 0xFF);
        write_meta(t, prev, 0x54, data, 5);
        break;
    case TIMESIG: {
        if (yylex() != INT)
            expected("numerator");
        // The numerator's byte, as written (0..255) or as printed (-128..-1).
        long n = in_range(bare_number(), -128, 255, "TimeSig numerator must be between -128 and 255");
        if (yylex() != SEPARATOR)
            expected("/ and the denominator");
        // The denominator is a power of two, printed in full up to 2^127:
        // mididis reads an exponent byte of 128 or more as negative.
        long d = getint("Denom");
        int e = pow2_exponent(yytext);
        if (e > 127) {
            char found[100];
            std::snprintf(found, sizeof found, "found %s, %s", value_text(), written_as("2^127"));
            report("TimeSig denominator must not be above 2^127", found, nullptr, 0, nullptr);
            e = 127;
        } else if (e < 0) {
            e = denom_exponent(d);
            if (d != (1L << e)) {
                char found[100];
                std::snprintf(found, sizeof found, "denominator %s, %s", value_text(),
                              written_as(denom_of_exponent(e)));
                report("Illegal TimeSig", found, nullptr, 0, nullptr);
            }
        }
        // "3/4" alone stands for the clocks and 32nd notes nearly every
        // file carries.
        long c = 24, b = 8;
        int tok2 = yylex();
        if (tok2 == EOL)
            unlex_eol();
        else if (tok2 != TOK_EOF) {
            if (tok2 == INT)
                keep_value();
            else
                getint_failed("clocks per click", tok2);
            c = byte_value(yyval, "TimeSig clocks per click must be between -128 and 255");
            b = getbyte("32nd notes per 24 clocks", "TimeSig 32nd notes per 24 clocks must be between -128 and 255");
        }
        data[0] = (unsigned char)(n & 0xFF);
        data[1] = (unsigned char)e;
        data[2] = (unsigned char)(c & 0xFF);
        data[3] = (unsigned char)(b & 0xFF);
        write_meta(t, prev, 0x58, data, 4);
        timesig_bytes(*prev, data);
        break;
    }
    case KEYSIG: {
        long k = getint("Keysig");
        if (k < -7 || k > 7) {
            char found[80];
            std::snprintf(found, sizeof found, "found %s", value_text());
            report("Key Sig must be between -7 and 7", found, nullptr, 0, nullptr);
        }
        tok = yylex();
        if (tok != MINOR && tok != MAJOR)
            expected("major or minor");
        data[0] = (unsigned char)(k & 0xFF);
        data[1] = tok == MINOR ? 1 : 0;
        write_meta(t, prev, 0x59, data, 2);
        break;
    }
    case SEQSPEC:
        gethex(true);
        write_meta(t, prev, 0x7F, buffer.data(), buflen);
        break;
    default:
        prs_error("Unknown input: a record word expected after the time");
    }
    checkeol();
}

/* ------------------------------------------------- whole channel lines */

// A line of one channel message as the printer writes it, read in one pass
// over the line: a time (ticks, or measure, beat and tick), a channel
// keyword and its fields in their order, each a plain number in range, one
// or more blanks between, nothing after but blanks and the line feed, and a
// time that gives a delta the file can hold. Anything else, however small
// the difference, is left to the token path, which reads it as before and
// makes every report; this path never reports. The records, their fields
// and ranges are those of Chan_records, which event() reads too; what this
// path restates is the time and the spelling of numbers and words, which
// must match the scanner and event(): tests/midiasm/fast_paths_test.cpp
// translates texts both ways (Fast_paths on and off) and compares.

static inline bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// At least one blank.
static inline bool blanks(const char *&p, const char *e)
{
    if (p == e || !blank(*p))
        return false;
    while (p < e && blank(*p))
        p++;
    return true;
}

// Up to 9 plain digits (no sign), followed by a blank, a separator or the
// end of the line (e, the line feed).
static inline bool number(const char *&p, const char *e, long *v)
{
    const char *q = p;
    unsigned long x = 0;
    while (q < e && *q >= '0' && *q <= '9' && q - p < 10)
        x = x * 10 + (unsigned)(*q++ - '0');
    if (q == p || q - p > 9 || (q < e && !(blank(*q) || *q == ':' || *q == '/')))
        return false;
    *v = (long)x;
    p = q;
    return true;
}

// A keyword of letters, with the '=' that ends a field name: its code.
static inline int word(const char *&p, const char *e, bool field)
{
    const char *q = p;
    while (q < e && ((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z')))
        q++;
    if (field) {
        if (q == e || *q != '=')
            return -1;
        q++;
    } else if (q == e || !blank(*q)) {
        return -1;
    }
    int code = keyword_code(p, (size_t)(q - p));
    p = q;
    return code;
}

// The spellings of a field name as the keyword table has them, to be found
// without a lookup when the text has one of them exactly (the scanner takes
// any case: other forms go through keyword_code()).
struct Spelling {
    const char *name;
    size_t len;
};
static Spelling Field_spellings[5][4]; // CH, NOTE, VAL, CON, PROG; null-ended

static void init_field_spellings()
{
    for (int f = 0; f < 5; f++) {
        int n = 0;
        for (int i = 0; Keywords[i].name != nullptr; i++)
            if (Keywords[i].code == CH + f && n < 3)
                Field_spellings[f][n++] = {Keywords[i].name, std::strlen(Keywords[i].name)};
        Field_spellings[f][n] = {nullptr, 0};
    }
}

// Blanks, the field name of `f` and its number in f's range.
static inline bool field_value(const char *&p, const char *e, const Chan_field &fld, long *v)
{
    const int code = fld.code;
    if (!blanks(p, e))
        return false;
    bool found = false;
    for (const Spelling *f = Field_spellings[code - CH]; f->name != nullptr && !found; f++) {
        if ((size_t)(e - p) <= f->len)
            continue;
        size_t i = 0;
        while (i < f->len && p[i] == f->name[i]) // a few bytes: no call
            i++;
        if (i == f->len) {
            p += f->len;
            found = true;
        }
    }
    if (!found && word(p, e, true) != code)
        return false;
    return number(p, e, v) && *v >= fld.lo && *v <= fld.hi;
}

static bool fast_line(long *prev)
{
    size_t n;
    const char *p = line_ahead(&n);
    if (p == nullptr || n < 2 || p[n - 1] != '\n' || !(*p >= '0' && *p <= '9'))
        return false;
    const char *e = p + n - 1; // the line feed
    long first, beat = 0, tick = 0;
    if (!number(p, e, &first))
        return false;
    bool mbt = *p == ':' || *p == '/';
    if (mbt) {
        p++;
        if (!number(p, e, &beat) || (*p != ':' && *p != '/'))
            return false;
        p++;
        if (!number(p, e, &tick))
            return false;
    }
    if (!blanks(p, e))
        return false;
    int tok = word(p, e, false);
    const Chan_record *r = chan_record(tok);
    long c = 0, v[2];
    if (r == nullptr || !field_value(p, e, Ch_field, &c))
        return false;
    for (int i = 0; i < r->nfields; i++)
        if (!field_value(p, e, r->fields[i], &v[i]))
            return false;
    while (p < e && blank(*p))
        p++;
    if (p != e)
        return false;
    long t = first;
    if (mbt) {
        Mbt_seen = true;
        if (Wholefile) // sets the time base alone: the token path would do the same
            wholefile_at_measure(first);
        t = mbt_to_ticks(first, beat, tick);
    }
    if (t < *prev || (unsigned long)t - (unsigned long)*prev > MAX_VARLEN)
        return false;
    // What take_delta() does for a time in order.
    if (mbt)
        other_time(first, beat, tick);
    else
        Other_t = t;
    other_step();
    back_run_end();
    unsigned long delta = (unsigned long)t - (unsigned long)*prev;
    *prev = t;
    unsigned char bytes[2];
    int count = chan_bytes(*r, v, bytes);
    if (!Discarding)
        mf_w_midi_event(delta, (unsigned)tok, (unsigned)(c - 1), bytes, (unsigned long)count);
    line_taken();
    return true;
}

/* ------------------------------------------------------- tracks and file */

// Reads one track block and writes its events (none while Discarding).
// -1 when the input ends before the block.
static int track_block()
{
    int tok = MTRK;
    if (!Mtrk_read) {
        while ((tok = yylex()) == EOL) {
        }
    }
    Mtrk_read = false;
    if (tok == TOK_EOF) {
        Input_ended = true;
        return -1;
    }
    if (tok != MTRK)
        prs_error("Missing MTrk");
    Blocks++;
    checkeol();

    long prev = 0; // time of the last event written in this track
    Other_prev = 0;
    End_given = false;
    for (;;) {
        if (Fast_paths && fast_line(&prev))
            continue;
        err_cont = 1;
        try {
            tok = yylex();
            switch (tok) {
            case EOL:
                break;
            case TRKEND:
                err_cont = 0;
                write_end(&prev);
                back_run_end();
                checkeol();
                return 1;
            case TOK_EOF:
                err_cont = 0;
                write_end(&prev);
                back_run_end();
                error("Unexpected EOF: TrkEnd expected");
                Input_ended = true;
                return -1;
            case MTRK: // the next track begins: this one has ended
                err_cont = 0;
                write_end(&prev);
                back_run_end();
                report("TrkEnd missing", "found MTrk", nullptr, 0, nullptr);
                Mtrk_read = true;
                return 1;
            case INT:
                event(yyval, &prev);
                break;
            default:
                prs_error("Unknown input: a time or TrkEnd expected");
            }
        } catch (const erjump &) {
            // the record is abandoned; go on with the next line
        }
    }
}

int mywritetrack(int)
{
    // The file holds the tracks its header announces: when the input has
    // ended, the rest stay empty.
    return Input_ended ? -1 : track_block();
}

// The header's values that no MIDI file can hold: each is reported at the
// header's line with the value found; true when there is one. A division
// that was missing (`division_missing`: reported already, 0 in its place)
// cannot be written either, but needs no second report.
static bool header_faults(int line, long format, long ntrks, long clicks, long frames, long ticks,
                          bool division_missing)
{
    int faults = Errors;
    char found[48];
    auto fault = [&](const char *words, const char *form, long v) {
        std::snprintf(found, sizeof found, form, v);
        report_on_line(line, words, found, nullptr, 0, nullptr);
    };
    if (format < 0 || format > 2)
        fault("MFile format must be 0, 1 or 2", "found %ld", format);
    if (format == 0 && ntrks > 1)
        fault("MFile format 0 holds one track only", "found %ld tracks", ntrks);
    if (division_missing)
        return true;
    if (frames == 0 && (clicks < 1 || clicks > 32767))
        fault("MFile Clicks must be between 1 and 32767", "found %ld", clicks);
    if (frames != 0 && frames != -24 && frames != -25 && frames != -29 && frames != -30)
        fault("SMPTE frames must be -24, -25, -29 or -30", "found %ld", frames);
    if (frames != 0 && (ticks < 1 || ticks > 255))
        fault("SMPTE ticks per frame must be between 1 and 255", "found %ld", ticks);
    return Errors > faults;
}

// A comment line before the header may say which bars the text's measure
// times count, as mididis -t -g writes it: "# bars: whole file", or
// "# bars: per track". The last such line holds, unless -g was given.
static int Bars_line = 0;       // its line; 0: none
static bool Bars_whole = false; // what it says

// Matches the words w at p in any case, a blank in w standing for one or
// more blanks, and moves p past them.
static bool words_at(const char *&p, const char *e, const char *w)
{
    const char *q = p;
    for (; *w != '\0'; w++) {
        if (*w == ' ') {
            if (q == e || (*q != ' ' && *q != '\t'))
                return false;
            while (q < e && (*q == ' ' || *q == '\t'))
                q++;
        } else if (q == e || std::tolower((unsigned char)*q++) != *w) {
            return false;
        }
    }
    p = q;
    return true;
}

static void bars_comment(const char *text, size_t len, int line)
{
    const char *p = text + 1, *e = text + len;
    while (p < e && (*p == ' ' || *p == '\t'))
        p++;
    if (!words_at(p, e, "bars:"))
        return;
    while (p < e && (*p == ' ' || *p == '\t'))
        p++;
    if (words_at(p, e, "whole file"))
        Bars_whole = true;
    else if (words_at(p, e, "per track"))
        Bars_whole = false;
    else
        return;
    Bars_line = line;
}

void translate()
{
    init_field_spellings(); // for fast_line(), once per run rather than per line
    err_cont = 0;
    Blocks = 0;
    Input_ended = Mtrk_read = Discarding = false;
    Mbt_seen = false;
    Time_hinted = false;
    Back_line = 0;
    Back_more = 0;
    reports_restart();
    int tok;
    Bars_line = 0;
    Comment_hook = bars_comment;
    while ((tok = yylex()) == EOL) { // blank lines before the header
    }
    Comment_hook = nullptr;
    if (Bars_line != 0 && !Wholefile) {
        Wholefile = Bars_whole;
        if (Wholefile)
            note_on_line(Bars_line, "read as with -g, as this line says");
    }
    if (tok != MTHD) {
        report_at("Missing MFile - can't continue");
        quit(1);
    }
    int header_line = token_line();
    long format = getint("MFile format");
    long ntrks = getint("MFile #tracks");
    if (ntrks < 0 || ntrks > 65535) {
        // The header holds 16 bits: more tracks than it says would not be read back.
        char msg[120];
        std::snprintf(msg, sizeof msg, "Wrong value (%ld) for %s", ntrks, "MFile #tracks");
        ntrks = ntrks < 0 ? 0 : 65535;
        char found[64];
        std::snprintf(found, sizeof found, "%s", written_as(ntrks));
        report(msg, found, nullptr, 0, nullptr);
    }
    int reported = Errors;
    long clicks = getint("MFile Clicks"), frames = 0, ticks = 0;
    if (clicks < 0) { // SMPTE: minus frames per second, then ticks per frame
        frames = clicks;
        ticks = getint("MFile SMPTE division");
        clicks = ((frames & 0xFF) << 8) | (ticks & 0xFF);
    }
    bool division_missing = Errors > reported;
    checkeol();
    if (header_faults(header_line, format, ntrks, clicks, frames, ticks, division_missing)) {
        fail("No MIDI file written");
        quit(1);
    }
    Format = (int)format;
    Ntrks = (int)ntrks;
    Clicks = (int)clicks;
    Beat = Clicks;
    Other_base = Time_base{0, 4, Clicks, 0};
    mfwrite(Format, Ntrks, Clicks, F);

    // Blocks beyond the header's count cannot be written; they are read for
    // their count. Whatever else follows the last one is reported.
    Discarding = true;
    while (!Input_ended) {
        if (!Mtrk_read) {
            while ((tok = yylex()) == EOL) {
            }
            if (tok == TOK_EOF)
                break;
            if (tok != MTRK) {
                report_at("Garbage after the last track: rest of input ignored");
                break;
            }
            Mtrk_read = true;
        }
        track_block();
    }
    Discarding = false;
    if (Blocks != Ntrks) {
        char msg[80], found[48];
        std::snprintf(msg, sizeof msg, "MFile #tracks is %d, but %d track block%s", Ntrks, Blocks,
                      Blocks == 1 ? " follows" : "s follow");
        if (Blocks < Ntrks)
            std::snprintf(found, sizeof found, "%d empty track%s %s", Ntrks - Blocks,
                          Ntrks - Blocks == 1 ? "" : "s", Strict ? "would be written" : "written");
        else
            std::snprintf(found, sizeof found, "the last %d %s", Blocks - Ntrks,
                          Strict ? "would not be written" : "not written");
        report_on_line(header_line, msg, found, nullptr, 0, nullptr);
    }
}

} // namespace midiasm
