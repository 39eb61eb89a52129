// SPDX-License-Identifier: MIT
// midiasm's reports and its way out; see report.h.
#include "report.h"

#include "notation.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace midiasm {

void (*Quit_hook)(int) = nullptr;

void quit(int status)
{
    // A hook that returns does not stop the exit below, so quit() never comes back to its caller,
    // as [[noreturn]] demands; only a throw gets past it.
    if (Quit_hook != nullptr)
        (*Quit_hook)(status);
    std::exit(status);
}

int (*Report_line)() = nullptr;
const char *Input_name = "<stdin>";
int Strict = 0;
int Errors = 0;

// Bytes of a token or a value a report shows at most: a huge bad word must
// not flood standard error.
static const long SHOWN_MAX = 40;

// Reports of one line beyond this are counted but not shown.
static const int PER_LINE_MAX = 4;
// Lines count from 1, so 0 matches none and the first report starts a fresh count.
static int Last_line = 0;
static int On_line = 0;

const char *shown(const char *text, long len)
{
    // One buffer serves every call, so two results cannot be used in the same printf.
    static std::string s;
    s.clear();
    const unsigned char *u = (const unsigned char *)text;
    bool utf8 = true;
    // The whole text is checked before any is cut: one malformed byte, even past the shown part,
    // makes every byte above 0x7f an escape.
    for (long i = 0; i < len && utf8;) {
        int l = utf8_length(u + i, len - i);
        utf8 = l > 0;
        i += l;
    }
    long i = 0;
    // The limit counts bytes of the input, not of the result: 40 control bytes shown as \x01 give
    // 160 characters.
    while (i < len && i < SHOWN_MAX) {
        unsigned char c = u[i];
        char esc[8];
        if (c >= 0x80 && utf8) { // a whole character, or none of it
            int l = utf8_length(u + i, len - i);
            // A three-byte character at i = 38 would end at 41, so the loop stops at 38 and "..."
            // follows.
            if (i + l > SHOWN_MAX)
                break;
            s.append(text + i, (size_t)l);
            i += l;
            continue;
        }
        if (c == '\n')
            s += "\\n";
        else if (c == '\t')
            s += "\\t";
        else if (c < 0x20 || c >= 0x7f) {
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            s += esc;
        } else
            s += (char)c;
        i++;
    }
    if (i < len)
        s += "...";
    return s.c_str();
}

void report(const char *words, const char *found, const char *token, long toklen, const char *hint)
{
    report_on_line(Report_line != nullptr ? (*Report_line)() : 1, words, found, token, toklen, hint);
}

void report_on_line(int line, const char *words, const char *found, const char *token, long toklen,
                    const char *hint)
{
    Errors++;
    // Only the latest line is remembered; coming back to an earlier one starts its count again.
    if (line != Last_line) {
        Last_line = line;
        On_line = 0;
    }
    // Reports 1 to 4 appear in full, the fifth becomes the closing remark, later ones only raise
    // Errors.
    if (++On_line <= PER_LINE_MAX) {
        std::fprintf(stderr, "%s:%d: %s", Input_name, line, words);
        if (found != nullptr)
            std::fprintf(stderr, ": %s", found);
        std::fputc('\n', stderr);
        if (token != nullptr)
            std::fprintf(stderr, "*** %s ***\n", shown(token, toklen));
        if (hint != nullptr)
            std::fprintf(stderr, "%s:%d: note: %s\n", Input_name, line, hint);
    } else if (On_line == PER_LINE_MAX + 1) {
        std::fprintf(stderr, "%s:%d: further reports on this line left out\n", Input_name, line);
    }
    if (Strict)
        quit(1);
}

void reports_restart()
{
    // Otherwise a new input whose first report falls on the same line number would inherit the old
    // count. Errors keeps its total.
    Last_line = 0;
    On_line = 0;
}

void error(const char *msg) { report(msg, nullptr, nullptr, 0, nullptr); }

void note_on_line(int line, const char *text) { std::fprintf(stderr, "%s:%d: note: %s\n", Input_name, line, text); }

void fail(const char *msg) { std::fprintf(stderr, "midiasm: %s\n", msg); }

} // namespace midiasm
