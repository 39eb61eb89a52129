// SPDX-License-Identifier: MIT
// Golden tests of the midiasm program: notation in, the exact bytes of the
// MIDI file out, the exact standard error and the exit status. Most cases are
// one track of a format-0 file with division 96, given as its record lines
// and the track's event bytes (the end of track the writer appends is added
// by the table). Then the command line, the writer failures, and the replay
// of every input the fuzzer ever found failing.
#include <gtest/gtest.h>

#include "run.h"
#include "smf_bytes.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The running test's own folder (run.h).
std::string tmpdir() { return scratch_folder(); }

// Runs `midiasm opts in.txt out.mid` (or the shell command `cmd` with IN,
// OUT and ERR put in) and collects what it wrote.
Result run(const std::string &input, const std::string &opts = "", std::string cmd = "")
{
    std::string in = tmpdir() + "/in.txt", out = tmpdir() + "/out.mid", err = tmpdir() + "/err.txt";
    spit(in, input);
    std::remove(out.c_str());
    if (cmd.empty())
        cmd = std::string("'") + MIDIASM + "' " + opts + " IN OUT 2>ERR";
    // One pass over the command as given: a path put in may itself hold
    // "IN" or "OUT" (the scratch folder's name is random).
    std::string filled;
    for (size_t p = 0; p < cmd.size();) {
        bool put = false;
        for (auto [key, val] : {std::pair<std::string, std::string>{"IN", in}, {"OUT", out}, {"ERR", err},
                                {"PROG", MIDIASM}})
            if (cmd.compare(p, key.size(), key) == 0) {
                filled += val;
                p += key.size();
                put = true;
                break;
            }
        if (!put)
            filled += cmd[p++];
    }
    cmd = filled;
    int st = std::system(("bash -c \"" + cmd + "\"").c_str());
    // Reports name the input by the name given: the scratch folder's part
    // of it is left out, so that they read "in.txt:3: ...".
    std::string e = slurp(err);
    for (size_t p = 0; (p = e.find(tmpdir() + "/", p)) != std::string::npos;)
        e.erase(p, tmpdir().size() + 1);
    return {slurp(out), e, shell_status(st)};
}

std::string repeat(const std::string &s, int n)
{
    std::string r;
    while (n-- > 0)
        r += s;
    return r;
}

std::string track_text(const std::string &records) { return "MFile 0 1 96\nMTrk\n" + records + "TrkEnd\n"; }

struct Case {
    const char *name;
    std::string records; // lines of the one track block
    std::string events;  // hex of the track's events, before the appended end of track
    std::string err;
    const char *opts = "";
};

const std::vector<Case> &cases()
{
    static const std::vector<Case> c = {
        {"delta_times", "0 On ch=1 n=60 v=64\n96 Off ch=1 n=60 v=0\n", "00 90 3c 40 60 80 3c 00", ""},
        {"same_record_three_ways", "0 On ch=1 n=c5 v=64\n0 on CH=1 NOTE=60 VOL=64\n0 ON ch=1 n=0x3c v=64\n",
         "00 90 3c 40 00 90 3c 40 00 90 3c 40", ""},
        {"every_channel_record",
         "0 PoPr ch=2 n=1 v=2\n0 Par ch=3 c=7 v=100\n0 PrCh ch=4 p=5\n0 ChPr ch=5 v=6\n"
         "0 Pb ch=16 v=8192\n0 PolyPr ch=1 note=$h8 val=3\n0 Param ch=1 con=1 val=2\n"
         "0 ProgCh ch=1 prog=9\n0 ChanPr ch=1 vol=4\n",
         "00 a1 01 02 00 b2 07 64 00 c3 05 00 d4 06 00 ef 00 40 00 a0 3f 03 00 b0 01 02 00 c0 09 00 d0 04",
         ""},
        {"running_status", "0 On ch=1 n=60 v=64\n0 On ch=1 n=60 v=0\n0 On ch=2 n=1 v=1\n", "00 90 3c 40 00 3c 00 00 91 01 01",
         "", "-r"},
        // A system-exclusive event cancels running status, as a meta event does.
        {"running_status_restarts_after_sysex", "0 On ch=1 n=60 v=64\n0 SysEx f0 01 f7\n0 On ch=1 n=61 v=64\n",
         "00 90 3c 40 00 f0 02 01 f7 00 90 3d 40", "", "-r"},
        {"no_running_status", "0 On ch=1 n=60 v=64\n0 On ch=1 n=60 v=0\n", "00 90 3c 40 00 90 3c 00", ""},
        {"running_status_restarts_after_meta", "0 On ch=1 n=60 v=64\n0 Tempo 500000\n0 On ch=1 n=60 v=0\n",
         "00 90 3c 40 00 ff 51 03 07 a1 20 00 90 3c 00", "", "-R"},
        {"measure_times", "1:1:10 On ch=1 n=60 v=64\n", "83 6a 90 3c 40", ""},
        {"measure_times_after_timesig", "0 TimeSig 3/8 24 8\n1/1:10 On ch=1 n=60 v=64\n",
         "00 ff 58 04 03 03 18 08 81 4a 90 3c 40", ""},
        {"meta_records",
         "0 SeqNr v=5\n0 Meta Text \"t\"\n0 Meta Copyright \"c\"\n0 Meta TrkName \"n\"\n"
         "0 Meta SeqName \"s\"\n0 Meta InstrName \"i\"\n0 Meta Lyric \"l\"\n0 Meta Marker \"m\"\n"
         "0 Meta Cue \"q\"\n0 Meta 0x21 00\n0 Meta $a2 01 02\n0 SeqSpec 00 01\n",
         "00 ff 00 02 00 05 00 ff 01 01 74 00 ff 02 01 63 00 ff 03 01 6e 00 ff 03 01 73 00 ff 04 01 69 "
         "00 ff 05 01 6c 00 ff 06 01 6d 00 ff 07 01 71 00 ff 21 01 00 00 ff 01 02 01 02 00 ff 7f 02 00 01",
         ""},
        // Every line as the printer writes it reads back to its event.
        {"printed_forms",
         "0 SeqNr 5\n0 Meta Unrec \"u\"\n0 Meta 0x09 \"x\"\n0 Meta 0x21\n0 SeqSpec\n0 Arb\n0 Arb 43 12\n"
         "0 Arb f0 01\n0 TimeSig 4/128 24 8\n0 TimeSig 3/170141183460469231731687303715884105728 -1 8\n",
         "00 ff 00 02 00 05 00 ff 08 01 75 00 ff 09 01 78 00 ff 21 00 00 ff 7f 00 00 f7 00 00 f7 02 43 12 "
         "00 f7 02 f0 01 00 ff 58 04 04 07 18 08 00 ff 58 04 03 7f ff 08",
         ""},
        {"fixed_size_meta_records", "0 Tempo 500000\n0 SMPTE 1 2 3 4 5\n0 TimeSig 6/8 24 8\n0 KeySig -3 minor\n"
                                    "0 KeySig 2 MAJOR\n",
         "00 ff 51 03 07 a1 20 00 ff 54 05 01 02 03 04 05 00 ff 58 04 06 03 18 08 00 ff 59 02 fd 01 "
         "00 ff 59 02 02 00",
         ""},
        // "Meta TrkEnd" ends the track after its last event, at the later
        // time; the numeric form is an event like any other, data and all.
        {"end_of_track_records", "0 Meta 0x2f\n5 Meta TrkEnd\n6 On ch=1 n=1 v=1\n",
         "00 ff 2f 00 06 90 01 01 00 ff 2f 00", ""},
        {"records_after_meta_trkend",
         "0 On ch=1 n=60 v=100\n96 Off ch=1 n=60 v=0\n96 Meta TrkEnd\n96 On ch=1 n=64 v=100\n192 Off ch=1 n=64 v=0\n",
         "00 90 3c 64 60 80 3c 00 00 90 40 64 60 80 40 00 00 ff 2f 00", ""},
        {"meta_trkend_later_than_the_last_event", "0 On ch=1 n=1 v=1\n50 Meta TrkEnd\n10 On ch=1 n=2 v=2\n",
         "00 90 01 01 0a 90 02 02 28 ff 2f 00", ""},
        {"end_of_track_with_data", "3 Meta 0x2f 01\n", "03 ff 2f 01 01 00 ff 2f 00", ""},
        // Values no meta event can hold: reported at their line, the
        // nearest valid value written.
        {"meta_type_out_of_range", "0 Meta 0x1234 00\n0 Meta -1 00\n", "00 ff 7f 01 00 00 ff 00 01 00",
         "in.txt:3: Meta type must be between 0 and 127: 0x1234, 127 written\n"
         "in.txt:4: Meta type must be between 0 and 127: -1, 0 written\n"},
        {"timesig_fields_that_do_not_fit",
         "0 TimeSig 300/4 24 8\n0 TimeSig -129/4 24 8\n0 TimeSig 3/340282366920938463463374607431768211456 24 8\n"
         "0 TimeSig 255/4 24 8\n0 TimeSig -128/4 24 8\n",
         "00 ff 58 04 ff 02 18 08 00 ff 58 04 80 02 18 08 00 ff 58 04 03 7f 18 08 00 ff 58 04 ff 02 18 08 "
         "00 ff 58 04 80 02 18 08",
         "in.txt:3: TimeSig numerator must be between -128 and 255: 300, 255 written\n"
         "in.txt:4: TimeSig numerator must be between -128 and 255: -129, -128 written\n"
         "in.txt:5: TimeSig denominator must not be above 2^127: found 340282366920938463463374607431768211456, "
         "2^127 written\n"},
        // "3/4" alone carries 24 clocks and 8 32nd notes.
        {"short_timesig", "0 TimeSig 3/4\n1:0:0 On ch=1 n=1 v=1\n300 TimeSig 6/8 # six-eight\n",
         "00 ff 58 04 03 02 18 08 82 20 90 01 01 0c ff 58 04 06 03 18 08", ""},
        {"timesig_with_clocks_only", "0 TimeSig 3/4 24\n", "00 ff 58 04 03 02 18 00",
         "in.txt:3: Integer expected for 32nd notes per 24 clocks: found the end of the line\n"},
        // The bars that follow are those of the bytes written, as mididis
        // reads them: 4/3 is written as 4/4, and so is counted.
        {"time_base_follows_the_bytes_written", "0 TimeSig 4/3 24 8\n1:0:0 On ch=1 n=1 v=1\n",
         "00 ff 58 04 04 02 18 08 83 00 90 01 01", "in.txt:3: Illegal TimeSig: denominator 3, 4 written\n"},
        {"numeric_time_signature_sets_the_bars", "0 Meta 0x58 03 02 18 08\n1:0:0 On ch=1 n=1 v=1\n",
         "00 ff 58 04 03 02 18 08 82 20 90 01 01", ""},
        {"end_of_track_takes_no_data", "0 Meta TrkEnd 01\n", "00 ff 2f 00", "in.txt:3: Garbage deleted\n"
         "*** 01 ***\n"},
        {"data_field_forms", "0 SysEx f0 7e 7f 09 01 f7\n0 SysEx f07e7f0901f7\n0 Arb 00 \\\n  01 02\n",
         "00 f0 05 7e 7f 09 01 f7 00 f0 05 7e 7f 09 01 f7 00 f7 03 00 01 02", ""},
        {"sysex_string", "0 SysEx \"\\xf0abc\\xf7\"\n", "00 f0 04 61 62 63 f7", ""},
        {"string_escapes", "0 Meta Text \"a\\x41\\\\\\\"b\\0\\n\\r\\t\\q\"\n",
         "00 ff 01 0a 61 41 5c 22 62 00 0a 0d 09 71", ""},
        {"string_continuations", "0 Meta Text \"ab\\\n   cd\"\n0 Meta Text \"ab\\\n\t\\ cd\"\n",
         "00 ff 01 04 61 62 63 64 00 ff 01 05 61 62 20 63 64", ""},
        {"utf8_lyric", "0 Meta Lyric \"\xc3\xa9t\xc3\xa9\"\n", "00 ff 05 05 c3 a9 74 c3 a9", ""},
        {"nul_byte_in_string", std::string("0 Meta Text \"a\0b\"\n", 18), "00 ff 01 03 61 00 62", ""},
        {"comment_lines", "# a comment\n0 On ch=1 n=60 v=64\n  # another\n\n", "00 90 3c 40", ""},
        // Range errors: reported, and the nearest valid value written.
        {"channel_out_of_range", "0 On ch=17 n=60 v=64\n0 On ch=0 n=60 v=64\n",
         "00 9f 3c 40 00 90 3c 40", "in.txt:3: Chan must be between 1 and 16: ch=17, 16 written\n"
         "in.txt:4: Chan must be between 1 and 16: ch=0, 1 written\n"},
        {"note_out_of_range", "0 On ch=1 n=128 v=64\n0 On ch=1 n=-1 v=64\n0 On ch=1 n=a10 v=1\n",
         "00 90 7f 40 00 90 00 40 00 90 7f 01",
         "in.txt:3: Note must be between 0 and 127: n=128, 127 written\n"
         "in.txt:4: Note must be between 0 and 127: n=-1, 0 written\n"
         "in.txt:5: Note must be between 0 and 127: n=a10, 127 written\n"},
        {"values_out_of_range",
         "0 On ch=1 n=1 v=200\n0 Par ch=1 c=128 v=0\n0 PrCh ch=1 p=999\n0 ChPr ch=1 v=-5\n"
         "0 Pb ch=1 v=16384\n0 Pb ch=1 v=-1\n",
         "00 90 01 7f 00 b0 7f 00 00 c0 7f 00 d0 00 00 e0 7f 7f 00 e0 00 00",
         "in.txt:3: Value must be between 0 and 127: v=200, 127 written\n"
         "in.txt:4: Controller must be between 0 and 127: c=128, 127 written\n"
         "in.txt:5: Program number must be between 0 and 127: p=999, 127 written\n"
         "in.txt:6: Value must be between 0 and 127: v=-5, 0 written\n"
         "in.txt:7: Value must be between 0 and 16383: v=16384, 16383 written\n"
         "in.txt:8: Value must be between 0 and 16383: v=-1, 0 written\n"},
        {"meta_values_out_of_range",
         "0 KeySig 8 major\n0 SeqNr v=65537\n0 Tempo 16777217\n0 SeqNr -1\n0 Tempo -1\n",
         "00 ff 59 02 08 00 00 ff 00 02 ff ff 00 ff 51 03 ff ff ff 00 ff 00 02 00 00 00 ff 51 03 00 00 00",
         "in.txt:3: Key Sig must be between -7 and 7: found 8\n"
         "in.txt:4: Value must be between 0 and 65535: v=65537, 65535 written\n"
         "in.txt:5: Tempo must be between 0 and 16777215: 16777217, 16777215 written\n"
         "in.txt:6: Value must be between 0 and 65535: -1, 0 written\n"
         "in.txt:7: Tempo must be between 0 and 16777215: -1, 0 written\n"},
        // The bytes of SMPTE and of a time signature's clocks and 32nd
        // notes: 0..255, or -128..-1 as printed; outside, the nearest.
        {"meta_bytes", "0 SMPTE 200 -1 255 -128 0\n0 TimeSig 4/4 7 -95\n0 TimeSig 4/4 200 255\n"
                       "0 SMPTE 256 -129 0 0 0\n0 TimeSig 4/4 300 -200\n",
         "00 ff 54 05 c8 ff ff 80 00 00 ff 58 04 04 02 07 a1 00 ff 58 04 04 02 c8 ff "
         "00 ff 54 05 ff 80 00 00 00 00 ff 58 04 04 02 ff 80",
         "in.txt:6: SMPTE byte must be between -128 and 255: 256, 255 written\n"
         "in.txt:6: SMPTE byte must be between -128 and 255: -129, -128 written\n"
         "in.txt:7: TimeSig clocks per click must be between -128 and 255: 300, 255 written\n"
         "in.txt:7: TimeSig 32nd notes per 24 clocks must be between -128 and 255: -200, -128 written\n"},
        {"illegal_timesig", "0 TimeSig 3/3 24 8\n", "00 ff 58 04 03 02 18 08", "in.txt:3: Illegal TimeSig: denominator 3, 4 written\n"},
        {"timesig_zero_denominator", "0 TimeSig 4/0 24 8\n1:0:0 On ch=1 n=1 v=1\n",
         "00 ff 58 04 04 00 18 08 8c 00 90 01 01", "in.txt:3: Illegal TimeSig: denominator 0, 1 written\n"},
        {"timesig_zero_numerator", "0 TimeSig 0/4 24 8\n10 TimeSig 4/4 24 8\n1:0:0 On ch=1 n=1 v=1\n",
         "00 ff 58 04 00 02 18 08 0a ff 58 04 04 02 18 08 83 00 90 01 01", ""},
        // A line end in place of a number ends the record all the same.
        {"smpte_missing_value", "0 SMPTE 1 2 3\n4 On ch=1 n=1 v=1\n", "00 ff 54 05 01 02 03 00 00 04 90 01 01",
         "in.txt:3: Integer expected for SMPTE: found the end of the line\n"
         "in.txt:3: Integer expected for SMPTE: found the end of the line\n"},
        {"keysig_missing_value", "0 KeySig\n1 On ch=1 n=1 v=1\n", "01 90 01 01",
         "in.txt:3: Integer expected for Keysig: found the end of the line\n"
         "in.txt:3: Syntax error: major or minor expected\n"},
        // Syntax errors: the record is dropped and the rest of the line skipped.
        {"syntax_error_at_line_end", "0 On ch=1 n=60\n1 On ch=1 n=61 v=1\n2 On ch=1 n=62 v=2\n",
         "01 90 3d 01 01 90 3e 02", "in.txt:3: Syntax error: v= expected\n"},
        {"garbage_after_record", "0 On ch=1 n=60 v=64 foo\n", "00 90 3c 40", "in.txt:3: Garbage deleted\n"
         "*** foo ***\n"},
        {"comment_behind_record",
         "0 On ch=1 n=60 v=64 # x\n1 On ch=1 n=61 v=1#y\n1 SysEx f0 f7 # z\n2 Meta Text \"a\" # w\n2 On ch=1 n=62 v=2 #\n",
         "00 90 3c 40 01 90 3d 01 00 f0 01 f7 01 ff 01 01 61 00 90 3e 02", ""},
        {"dropped_record_behind_comment", "96 On ch=1 n=f# v=100\n97 On ch=1 n=1 v=1\n", "61 90 01 01",
         "in.txt:3: Syntax error: bad note name\n"
         "*** f ***\n"},
        {"illegal_meta_type", "0 Meta Foo \"x\"\n", "", "in.txt:3: Illegal Meta type\n"
         "*** Foo ***\n"},
        {"missing_data_field", "0 Meta Text\n1 On ch=1 n=1 v=1\n2 On ch=1 n=2 v=2\n", "01 90 01 01 01 90 02 02",
         "in.txt:3: String or hex input expected\n"},
        {"unknown_hex_input", "0 SysEx f0 zz\n", "", "in.txt:3: Unknown hex input\n"
         "*** zz ***\n"},
        {"illegal_x_escape", "0 Meta Text \"a\\x4\"\n0 Meta Text \"\\x 4\"\n", "",
         "in.txt:3: Illegal \\x in string\n"
         "*** a\\x4\" ***\n"
         "in.txt:4: Illegal \\x in string\n"
         "*** \\x 4\" ***\n"},
        {"unterminated_string", "0 Meta Text \"ab\n1 On ch=1 n=1 v=1\n", "01 90 01 01",
         "in.txt:3: unterminated string\n"
         "in.txt:3: String or hex input expected\n"
         "*** ab\\n ***\n"},
        {"seqnr_needs_a_number", "0 SeqNr x\n0 SeqNr v=\n", "", "in.txt:3: Syntax error: number expected\n"
         "*** x ***\n"
         "in.txt:4: Syntax error: number expected\n"},
        {"time_alone", "10\n1 On ch=1 n=1 v=1\n2 On ch=1 n=2 v=2\n", "01 90 01 01 01 90 02 02", "in.txt:3: Unknown input: a record word expected after the time\n"},
        {"unknown_keyword", "0 Foo\n0 x\n", "", "in.txt:3: Unknown input: a record word expected after the time\n"
         "*** Foo ***\n"
         "in.txt:4: Unknown input: a record word expected after the time\n"
         "*** x ***\n"},
        // However many tokens follow, nothing of the rest of the line is read as a record.
        {"bad_line_skipped_whole", "0 Foo" + repeat(" 1", 150) + " 7 On ch=1 n=60 v=64\n0 On ch=1 n=61 v=1\n",
         "00 90 3d 01", "in.txt:3: Unknown input: a record word expected after the time\n*** Foo ***\n"},
        {"illegal_time_value", "1:x\n1:2/x\n", "", "in.txt:3: Illegal time value\n"
         "*** x ***\n"
         "in.txt:4: Illegal time value\n"
         "*** x ***\n"},
        // A token is shown as it is when it is UTF-8, with its other bytes
        // above 0x7f escaped as control bytes are.
        {"unrecognised_bytes", "0 On ch=1 n=1 v=1 \xc3\xa9\n\x01\n1 On ch=1 n=1 v=1 \xff\n1 On ch=1 n=1 v=1 \xe2\x82\n",
         "00 90 01 01 01 90 01 01 00 90 01 01",
         "in.txt:3: Garbage deleted\n*** \xc3\xa9 ***\n"
         "in.txt:4: Unknown input: a time or TrkEnd expected\n*** \\x01 ***\n"
         "in.txt:5: Garbage deleted\n*** \\xff ***\n"
         "in.txt:6: Garbage deleted\n*** \\xe2 ***\n"},
        // Events the file format cannot hold: reported, nearest valid event.
        {"time_going_backwards", "10 On ch=1 n=1 v=1\n5 On ch=1 n=2 v=2\n12 On ch=1 n=3 v=3\n",
         "0a 90 01 01 00 90 02 02 02 90 03 03",
         "in.txt:4: Time lower than the previous event's: written with delta time 0: tick 5 after tick 10\n"},
        // The greatest delta time a file holds, and one more.
        {"delta_time_at_its_limit", "268435455 On ch=1 n=1 v=1\n536870911 On ch=1 n=2 v=2\n",
         "ff ff ff 7f 90 01 01 ff ff ff 7f 90 02 02",
         "in.txt:4: Delta time above 268435455: written as 268435455: delta time 268435456\n"},
        {"delta_time_too_long", "0 On ch=1 n=1 v=1\n300000000 On ch=1 n=2 v=2\n300000001 On ch=1 n=3 v=3\n",
         "00 90 01 01 ff ff ff 7f 90 02 02 8f 86 c6 02 90 03 03",
         "in.txt:4: Delta time above 268435455: written as 268435455: delta time 300000000\n"},
        // A time beyond a long, as written or as reckoned from measure, beat
        // and tick (4 beats of 96 here), would be taken as another time: it
        // is reported and its record dropped with the rest of its line.
        {"time_beyond_a_long",
         "99999999999999999999:0:0 On ch=1 n=1 v=1\n0:99999999999999999999:0 On ch=1 n=1 v=1\n"
         "0:0:99999999999999999999 On ch=1 n=1 v=1\n-99999999999999999999:0:0 On ch=1 n=1 v=1\n"
         "99999999999999999999 On ch=1 n=1 v=1\n-99999999999999999999 Tempo 500000\n" +
             std::to_string(LONG_MAX / 384 + 1) + ":0:0 On ch=1 n=1 v=1\n0:" + std::to_string(LONG_MAX) +
             ":0 On ch=1 n=1 v=1\n1:0:" + std::to_string(LONG_MAX) + " On ch=1 n=1 v=1 x\n1 On ch=1 n=2 v=2\n",
         "01 90 02 02",
         "in.txt:3: Time too large: 99999999999999999999:0:0\n"
         "in.txt:4: Time too large: 0:99999999999999999999:0\n"
         "in.txt:5: Time too large: 0:0:99999999999999999999\n"
         "in.txt:6: Time too large: -99999999999999999999:0:0\n"
         "in.txt:7: Time too large: 99999999999999999999\n"
         "in.txt:8: Time too large: -99999999999999999999\n"
         "in.txt:9: Time too large: " + std::to_string(LONG_MAX / 384 + 1) + ":0:0\n"
         "in.txt:10: Time too large: 0:" + std::to_string(LONG_MAX) + ":0\n"
         "in.txt:11: Time too large: 1:0:" + std::to_string(LONG_MAX) + "\n"},
        // The greatest tick a long holds is a time like any other.
        {"measure_time_at_the_edge_of_a_long",
         std::to_string(LONG_MAX / 384) + ":0:" + std::to_string(LONG_MAX % 384) + " On ch=1 n=1 v=1\n",
         "ff ff ff 7f 90 01 01",
         "in.txt:3: Delta time above 268435455: written as 268435455: delta time " + std::to_string(LONG_MAX) + "\n"},
        {"time_at_the_edge_of_a_long", std::to_string(LONG_MAX) + " On ch=1 n=1 v=1\n", "ff ff ff 7f 90 01 01",
         "in.txt:3: Delta time above 268435455: written as 268435455: delta time " + std::to_string(LONG_MAX) + "\n"},
        {"empty_sysex", "0 SysEx \"\"\n0 SysEx\n1 On ch=1 n=1 v=1\n", "01 90 01 01",
         "in.txt:3: SysEx without data bytes: nothing written\n"
         "in.txt:4: SysEx without data bytes: nothing written\n"},
        {"sysex_without_status", "0 SysEx 43 12 f7\n", "00 f0 03 43 12 f7",
         "in.txt:3: SysEx data must begin with F0 or F7: F0 put in front: found 43\n"},
    };
    return c;
}

class GoldenTrack : public testing::TestWithParam<Case> {};

TEST_P(GoldenTrack, WritesTheBytes)
{
    const Case &c = GetParam();
    Result r = run(track_text(c.records), c.opts);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1); // every report makes the status 1
    std::string want = str(smf(0, 96, {cat(hex(c.events), EOT)}));
    if (c.events.size() >= 8 && c.events.compare(c.events.size() - 8, 8, "ff 2f 00") == 0)
        want = str(smf(0, 96, {hex(c.events)}));
    EXPECT_EQ(r.out, want);
}

INSTANTIATE_TEST_SUITE_P(Records, GoldenTrack, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST(GoldenFile, TwoTracksAnyCase)
{
    Result r = run("mfile 1 2 96\nMTRK\n0 On ch=1 n=1 v=1\ntrkend\n\nmtrk\n0 Tempo 500000\nTrkEnd\n\n# end\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, str(smf(1, 96, {cat(hex("00 90 01 01"), EOT), cat(hex("00 ff 51 03 07 a1 20"), EOT)})));
}

TEST(GoldenFile, TimeBaseCarriesAcrossTracks)
{
    Result r = run("MFile 1 2 96\nMTrk\n0 TimeSig 3/8 24 8\nTrkEnd\nMTrk\n1:1:10 On ch=1 n=1 v=1\nTrkEnd\n");
    EXPECT_EQ(r.out, str(smf(1, 96, {cat(hex("00 ff 58 04 03 03 18 08"), EOT), cat(hex("81 4a 90 01 01"), EOT)})));
}

TEST(GoldenFile, SmpteDivision)
{
    Result r = run("MFile 1 1 -25 40\nMTrk\nTrkEnd\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(12, 2), str(hex("e7 28")));
}

TEST(GoldenFile, HeaderErrors)
{
    Result r = run("MFile x 1 96\nMTrk\nTrkEnd\n");
    EXPECT_EQ(r.err, "in.txt:1: Integer expected for MFile format: found x\n");
    r = run("MFile 0 1 96 7\nMTrk\nTrkEnd\n");
    EXPECT_EQ(r.err, "in.txt:1: Garbage deleted\n*** 7 ***\n");
    EXPECT_EQ(r.out, str(smf(0, 96, {EOT})));
    // A division that is missing cannot be written: no file.
    r = run("MFile 0");
    EXPECT_EQ(r.err, "in.txt:1: Integer expected for MFile #tracks: found the end of the input\n"
                     "in.txt:1: Integer expected for MFile Clicks: found the end of the input\n"
                     "midiasm: No MIDI file written\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::ifstream(tmpdir() + "/out.mid").good());
    r = run("MFile 0 1 -25\nMTrk\nTrkEnd\n");
    EXPECT_EQ(r.err, "in.txt:1: Integer expected for MFile SMPTE division: found the end of the line\n"
                     "midiasm: No MIDI file written\n");
    r = run("MFile 0 -1 96\n");
    EXPECT_EQ(r.err, "in.txt:1: Wrong value (-1) for MFile #tracks: 0 written\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, str(smf(0, 96, {})));
}

// A header no MIDI file can hold writes no file: each value is reported at
// the header's line.
TEST(GoldenFile, HeaderValuesNoFileCanHold)
{
    struct {
        const char *header, *err;
    } cases[] = {
        {"MFile 3 1 40000", "in.txt:1: MFile format must be 0, 1 or 2: found 3\n"
                            "in.txt:1: MFile Clicks must be between 1 and 32767: found 40000\n"},
        {"MFile -1 1 96", "in.txt:1: MFile format must be 0, 1 or 2: found -1\n"},
        {"MFile 1 1 0", "in.txt:1: MFile Clicks must be between 1 and 32767: found 0\n"},
        {"MFile 1 1 32768", "in.txt:1: MFile Clicks must be between 1 and 32767: found 32768\n"},
        {"MFile 1 1 -300 40", "in.txt:1: SMPTE frames must be -24, -25, -29 or -30: found -300\n"},
        {"MFile 1 1 -44 40", "in.txt:1: SMPTE frames must be -24, -25, -29 or -30: found -44\n"},
        {"MFile 1 1 -25 0", "in.txt:1: SMPTE ticks per frame must be between 1 and 255: found 0\n"},
        {"MFile 1 1 -25 256", "in.txt:1: SMPTE ticks per frame must be between 1 and 255: found 256\n"},
        {"\nMFile 0 2 96", "in.txt:2: MFile format 0 holds one track only: found 2 tracks\n"},
    };
    for (const auto &c : cases) {
        Result r = run(std::string(c.header) + "\nMTrk\nTrkEnd\nMTrk\nTrkEnd\n");
        EXPECT_EQ(r.err, std::string(c.err) + "midiasm: No MIDI file written\n") << c.header;
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(std::ifstream(tmpdir() + "/out.mid").good()) << c.header;
    }
    // The edges that can be written.
    for (const char *h : {"MFile 2 1 1", "MFile 1 1 32767", "MFile 0 1 -24 1", "MFile 0 1 -29 255", "MFile 0 1 -30 8"}) {
        Result r = run(std::string(h) + "\nMTrk\nTrkEnd\n");
        EXPECT_EQ(r.status, 0) << h << r.err;
    }
}

TEST(GoldenFile, MissingMFile)
{
    for (auto [text, err] : std::vector<std::pair<std::string, std::string>>{
             {"x\nMFile 0 1 96\nMTrk\nTrkEnd\n", "in.txt:1: Missing MFile - can't continue\n*** x ***\n"},
             {"\n\nMTrk\n", "in.txt:3: Missing MFile - can't continue\n*** MTrk ***\n"},
             {"", "in.txt:1: Missing MFile - can't continue\n"},
             {"\n\n", "in.txt:2: Missing MFile - can't continue\n"},
             {"\xEF\xBB\n", "in.txt:1: Missing MFile - can't continue\n*** \\xef ***\n"}}) {
        Result r = run(text);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
    }
}

// Comment lines, blank lines and a UTF-8 byte order mark may come first.
TEST(GoldenFile, WhatMayComeBeforeTheHeader)
{
    for (const char *text : {"# comment\nMFile 0 1 96\nMTrk\nTrkEnd\n", "\n  \r\n# c\n\nMFile 0 1 96\nMTrk\nTrkEnd\n",
                             "\xEF\xBB\xBFMFile 0 1 96\nMTrk\nTrkEnd\n", "\xEF\xBB\xBF\n#\nMFile 0 1 96\nMTrk\nTrkEnd\n"}) {
        Result r = run(text);
        EXPECT_EQ(r.err, "") << text;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, str(smf(0, 96, {EOT})));
    }
    Result r = run("\n\nMFile 0 1 96\nMTrk\n0 Foo\nTrkEnd\n");
    EXPECT_EQ(r.err, "in.txt:5: Unknown input: a record word expected after the time\n*** Foo ***\n"); // the line numbers count them
}

// The file holds as many tracks as its header says, whatever the input
// holds; a shortfall or a surplus is reported once, at the header's line.
TEST(GoldenFile, TrackCountMismatch)
{
    Result r = run("MFile 1 3 96\nMTrk\n0 On ch=1 n=1 v=1\nTrkEnd\n");
    EXPECT_EQ(r.err, "in.txt:1: MFile #tracks is 3, but 1 track block follows: 2 empty tracks written\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, str(smf(1, 96, {cat(hex("00 90 01 01"), EOT), EOT, EOT})));
    r = run("# two\n\nMFile 1 2 96\nMTrk\n0 On ch=1 n=1 v=1\n");
    EXPECT_EQ(r.err, "in.txt:5: Unexpected EOF: TrkEnd expected\n"
                     "in.txt:3: MFile #tracks is 2, but 1 track block follows: 1 empty track written\n");
    EXPECT_EQ(r.out, str(smf(1, 96, {cat(hex("00 90 01 01"), EOT), EOT})));
    // The blocks beyond the count are read, and their errors reported.
    r = run("MFile 1 1 96\nMTrk\nTrkEnd\n\nMTrk\n0 On ch=1 n=1 v=1\n0 Foo\nTrkEnd\nMTrk\nTrkEnd\n");
    EXPECT_EQ(r.err, "in.txt:7: Unknown input: a record word expected after the time\n*** Foo ***\n"
                     "in.txt:1: MFile #tracks is 1, but 3 track blocks follow: the last 2 not written\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, str(smf(1, 96, {EOT})));
    r = run("MFile 1 1 96\nMTrk\nTrkEnd\ntext after\n");
    EXPECT_EQ(r.err, "in.txt:4: Garbage after the last track: rest of input ignored\n*** text ***\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, str(smf(1, 96, {EOT})));
}

TEST(GoldenFile, UnexpectedEofClosesTheTrack)
{
    Result r = run("MFile 0 1 96\nMTrk\n0 On ch=1 n=1 v=1\n");
    EXPECT_EQ(r.err, "in.txt:3: Unexpected EOF: TrkEnd expected\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, str(smf(0, 96, {cat(hex("00 90 01 01"), EOT)})));
}

// An "MTrk" line inside a track ends it there: the next track begins.
TEST(GoldenFile, ForgottenTrkEnd)
{
    Result r = run("MFile 1 3 96\nMTrk\n0 On ch=1 n=1 v=1\nMTrk\n0 On ch=1 n=2 v=2\n5 Meta TrkEnd\nmtrk\nTrkEnd\n");
    EXPECT_EQ(r.err, "in.txt:4: TrkEnd missing: found MTrk\nin.txt:7: TrkEnd missing: found MTrk\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, str(smf(1, 96, {cat(hex("00 90 01 01"), EOT), hex("00 90 02 02 05 ff 2f 00"), EOT})));
}

TEST(GoldenFile, MissingTrack)
{
    Result r = run("MFile 1 2 96\nMTrk\nTrkEnd\n");
    EXPECT_EQ(r.err, "in.txt:1: MFile #tracks is 2, but 1 track block follows: 1 empty track written\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, str(smf(1, 96, {EOT, EOT})));
    r = run("MFile 0 1 96\nfoo\n0 On ch=1 n=1 v=1\nTrkEnd\n");
    EXPECT_EQ(r.err, "in.txt:2: Missing MTrk\n*** foo ***\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, str(smf(0, 96, {cat(hex("00 90 01 01"), EOT)})));
}

// The end of the input while a bad line is skipped ends the track; the
// file is still written.
TEST(GoldenFile, EofWhileSkipping)
{
    Result r = run("MFile 0 1 96\nMTrk\n0 On ch=1 n=1 v=1\n0 On ch=1 foo");
    EXPECT_EQ(r.err, "in.txt:4: Syntax error: n= expected\n*** foo ***\nin.txt:4: Unexpected EOF: TrkEnd expected\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, str(smf(0, 96, {cat(hex("00 90 01 01"), EOT)})));
}

TEST(GoldenFile, LastLineWithoutLineFeed)
{
    Result r = run("MFile 0 1 96\nMTrk\n0 On ch=1 n=1 v=1\nTrkEnd");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, str(smf(0, 96, {cat(hex("00 90 01 01"), EOT)})));
    r = run("MFile 0 1 96\nMTrk\n0 SysEx f0 f7");
    EXPECT_EQ(r.err, "in.txt:3: Unexpected EOF: TrkEnd expected\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, str(smf(0, 96, {cat(hex("00 f0 01 f7"), EOT)})));
}

TEST(GoldenFile, EofInString)
{
    Result r = run("MFile 0 1 96\nMTrk\n0 Meta Text \"ab");
    EXPECT_EQ(r.err, "in.txt:3: EOF in string\nin.txt:3: String or hex input expected\n"
                     "in.txt:3: Unexpected EOF: TrkEnd expected\n");
    EXPECT_EQ(r.status, 1);
}

// A backslash as the last byte of the input, inside a string.
TEST(GoldenFile, BackslashEndsTheInputInAString)
{
    Result r = run("MFile 0 1 96\nMTrk\n0 On ch=1 n=1 v=1\n0 Meta Text \"ab\\");
    EXPECT_EQ(r.err, "in.txt:4: unterminated string\nin.txt:4: String or hex input expected\n"
                     "in.txt:4: Unexpected EOF: TrkEnd expected\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, str(smf(0, 96, {cat(hex("00 90 01 01"), EOT)})));
}

// A record that lacks a field names it; a field without its number too.
TEST(GoldenFile, WhatIsMissing)
{
    Result r = run(track_text("0 On ch=1 v=1\n0 Off n=1 v=1\n0 Par ch=1 c=\n0 TimeSig 3 24 8\n0 PrCh ch=1\n"
                              "0 On ch=1 n=\n0 TimeSig\n0 Tempo\n"));
    EXPECT_EQ(r.err, "in.txt:3: Syntax error: n= expected\n*** v= ***\n"
                     "in.txt:4: Syntax error: ch= expected\n*** n= ***\n"
                     "in.txt:5: Syntax error: number after c= expected\n"
                     "in.txt:6: Syntax error: / and the denominator expected\n*** 24 ***\n"
                     "in.txt:7: Syntax error: p= expected\n"
                     "in.txt:8: Syntax error: note number or name expected\n"
                     "in.txt:9: Syntax error: numerator expected\n"
                     "in.txt:10: Syntax error: number expected\n");
    EXPECT_EQ(r.status, 1);
}

// A time going backwards in a text with measure times hints at the other
// bar reckoning, once, and only where that one reads the line in order:
// here 3:3:50 is tick 1490 with -g and 1586 without (the 3/4 from bar 4 of
// the first track carried into the second), so 4:0:0 (1536 either way) goes
// back only without -g. A plain typo goes back either way: no hint.
TEST(GoldenFile, TimeHints)
{
    std::string bars = "MFile 1 2 96\nMTrk\n0 TimeSig 4/4 24 8\n4:0:0 TimeSig 3/4 24 8\nTrkEnd\n"
                       "MTrk\n3:3:50 On ch=1 n=1 v=1\n4:0:0 On ch=1 n=1 v=1\nTrkEnd\n";
    Result r = run(bars);
    EXPECT_EQ(r.err, "in.txt:8: Time lower than the previous event's: written with delta time 0: tick 1536 after tick 1586\n"
                     "in.txt:8: note: a text printed by mididis -t -g is read by midiasm -g\n");
    r = run(bars, "-g");
    EXPECT_EQ(r.err, "");
    std::string typo = "MFile 1 2 96\nMTrk\n0 TimeSig 3/4 24 8\n2:0:0 On ch=1 n=1 v=1\nTrkEnd\n"
                       "MTrk\n0:0:0 On ch=1 n=1 v=1\n0:2:0 On ch=1 n=1 v=1\n0:1:0 On ch=1 n=1 v=1\nTrkEnd\n";
    for (const char *opts : {"", "-g"}) {
        r = run(typo, opts);
        EXPECT_EQ(r.err, "in.txt:9: Time lower than the previous event's: written with delta time 0: tick 96 after tick 192\n")
            << opts;
    }
    r = run(track_text("10 On ch=1 n=1 v=1\n0 On ch=1 n=1 v=1\n"));
    EXPECT_EQ(r.err, "in.txt:4: Time lower than the previous event's: written with delta time 0: tick 0 after tick 10\n");
}

// One mistyped time sets back every later time of its track: the first is
// reported, the run after it in one note when it ends, and a later run
// again; each track has its own.
TEST(GoldenFile, OneReportForARunOfTimesGoingBack)
{
    std::string text = "MFile 1 2 96\nMTrk\n0 On ch=1 n=1 v=1\n99999:0:0 On ch=1 n=1 v=1\n";
    for (int i = 1; i <= 100; i++)
        text += std::to_string(i) + " On ch=1 n=1 v=1\n";
    text += "99999:0:1 Tempo 500000\n5 On ch=1 n=1 v=1\nTrkEnd\nMTrk\n10 On ch=1 n=1 v=1\n5 On ch=1 n=1 v=1\nTrkEnd\n";
    Result r = run(text);
    EXPECT_EQ(r.err, "in.txt:5: Time lower than the previous event's: written with delta time 0: tick 1 after tick 38399616\n"
                     "in.txt:5: note: 99 more events up to line 104 written with delta time 0\n"
                     "in.txt:106: Time lower than the previous event's: written with delta time 0: tick 5 after tick 38399617\n"
                     "in.txt:110: Time lower than the previous event's: written with delta time 0: tick 5 after tick 10\n");
    EXPECT_EQ(r.status, 1);
}

// Unquoted data of a text meta event is hex bytes, as in any data field;
// where its hex digits also read as words a note names the quoted form.
// Notes leave the exit status alone.
TEST(GoldenFile, HexThatReadsAsWords)
{
    Result r = run(track_text("0 Meta Lyric a\n96 Meta Lyric cafe\n96 Meta Text a bad\\\n face\n"
                              "96 Meta 0x0f Ab Cd\n96 Meta InstrName " + std::string(60, 'e') + "\n"
                              "96 Meta Marker 0a\n96 Meta 0x10 cafe\n96 SysEx f0 ca fe f7\n96 Meta Cue \"cafe\"\n"));
    EXPECT_EQ(r.err, "in.txt:3: note: a is read as the hex bytes 0a; write \"a\" for the text\n"
                     "in.txt:4: note: cafe is read as the hex bytes ca fe; write \"cafe\" for the text\n"
                     "in.txt:5: note: a bad face is read as the hex bytes 0a ba 0d fa ce; write \"a bad face\" for the text\n"
                     "in.txt:7: note: Ab Cd is read as the hex bytes ab cd; write \"Ab Cd\" for the text\n"
                     "in.txt:8: note: " + std::string(40, 'e') + "... is read as the hex bytes ee ee ee ee ee ee ee ee ...; "
                     "write \"" + std::string(40, 'e') + "...\" for the text\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, str(smf(0, 96, {cat(hex("00 ff 05 01 0a 60 ff 05 02 ca fe 00 ff 01 05 0a ba 0d fa ce "
                                              "00 ff 0f 02 ab cd 00 ff 04 1e " + repeat("ee ", 30) +
                                              "00 ff 06 01 0a 00 ff 10 02 ca fe 00 f0 03 ca fe f7 "
                                              "00 ff 07 04 63 61 66 65"),
                                          EOT)})));
}

// Text with CR LF line ends reads as with LF, folded strings and data
// included (git's autocrlf makes such files).
TEST(GoldenFile, CrlfLineEnds)
{
    std::string text = "MFile 0 1 96\nMTrk\n0 Meta Text \"a long text\\\n\tthat goes on\\\n\t\\ and on\"\n"
                       "0 SysEx f0 01 02\\\n\t03 f7\n0 Meta Lyric \"x\"\nTrkEnd\n";
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Result lf = run(text), cr = run(crlf);
    EXPECT_EQ(cr.err, "");
    EXPECT_EQ(cr.status, 0);
    EXPECT_EQ(cr.out, lf.out);
    const std::string joined = "a long textthat goes on and on";
    Bytes events = cat(hex("00 ff 01 1e"), Bytes(joined.begin(), joined.end()));
    EXPECT_EQ(cr.out, str(smf(0, 96, {cat(cat(events, hex("00 f0 04 01 02 03 f7 00 ff 05 01 78")), EOT)})));
}

// Under -s nothing is written, and the one report says what would have
// been, in words that claim no file.
TEST(GoldenFile, StrictReportsClaimNoFile)
{
    struct {
        std::string text, err;
    } cases[] = {
        {track_text("0 On ch=1 n=1 v=200\n"), "in.txt:3: Value must be between 0 and 127: v=200, would be written as 127\n"},
        {track_text("9 On ch=1 n=1 v=1\n5 On ch=1 n=1 v=1\n"),
         "in.txt:4: Time lower than the previous event's: would be written with delta time 0: tick 5 after tick 9\n"},
        {track_text("300000000 On ch=1 n=1 v=1\n"),
         "in.txt:3: Delta time above 268435455: would be written as 268435455: delta time 300000000\n"},
        {track_text("0 SysEx \"\"\n"), "in.txt:3: SysEx without data bytes: nothing would be written\n"},
        {track_text("0 SysEx 43 f7\n"), "in.txt:3: SysEx data must begin with F0 or F7: F0 would be put in front: found 43\n"},
        {track_text("0 TimeSig 3/3 24 8\n"), "in.txt:3: Illegal TimeSig: denominator 3, would be written as 4\n"},
        {track_text("0 TimeSig 3/340282366920938463463374607431768211456\n"),
         "in.txt:3: TimeSig denominator must not be above 2^127: found 340282366920938463463374607431768211456, "
         "would be written as 2^127\n"},
        {"MFile 1 70000 96\n", "in.txt:1: Wrong value (70000) for MFile #tracks: would be written as 65535\n"},
        {"MFile 1 2 96\nMTrk\nTrkEnd\n", "in.txt:1: MFile #tracks is 2, but 1 track block follows: 1 empty track would be written\n"},
        {"MFile 1 1 96\nMTrk\nTrkEnd\nMTrk\nTrkEnd\nMTrk\nTrkEnd\n",
         "in.txt:1: MFile #tracks is 1, but 3 track blocks follow: the last 2 would not be written\n"},
    };
    for (const auto &c : cases) {
        Result r = run(c.text, "-s");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
    }
}

// A huge bad word is shown cut, and one line gives a bounded number of
// reports however many faults it holds.
TEST(GoldenFile, BoundedReports)
{
    std::string word(1 << 20, 'x');
    Result r = run(track_text("0 On ch=1 n=1 v=1 " + word + "\n0 Meta Text \"" + word + "\\q\n"));
    EXPECT_EQ(r.err, "in.txt:3: Garbage deleted\n*** " + std::string(40, 'x') + "... ***\n"
                     "in.txt:4: unterminated string\nin.txt:4: String or hex input expected\n*** " +
                         std::string(40, 'x') + "... ***\n");
    r = run(track_text("0 SMPTE\n0 KeySig 99 x\n"));
    EXPECT_EQ(r.err, "in.txt:3: Integer expected for SMPTE: found the end of the line\n"
                     "in.txt:3: Integer expected for SMPTE: found the end of the line\n"
                     "in.txt:3: Integer expected for SMPTE: found the end of the line\n"
                     "in.txt:3: Integer expected for SMPTE: found the end of the line\n"
                     "in.txt:3: further reports on this line left out\n"
                     "in.txt:4: Key Sig must be between -7 and 7: found 99\n"
                     "in.txt:4: Syntax error: major or minor expected\n*** x ***\n");
    EXPECT_EQ(r.status, 1);
    r = run(track_text("0 Tempo 1" + std::string(1 << 20, '0') + "\n"));
    EXPECT_EQ(r.err, "in.txt:3: Tempo must be between 0 and 16777215: 1" + std::string(39, '0') + "..., 16777215 written\n");
}

// Strict: the first report ends the run; nothing reaches standard output.
TEST(CommandLine, StrictStopsAtTheFirstReport)
{
    std::string bad = track_text("0 On ch=1 n=1 v=1\n0 On ch=1 n=1 v=200\n0 Foo\n");
    Result r = run(bad, "", "'PROG' -s IN > OUT 2>ERR");
    EXPECT_EQ(r.err, "in.txt:4: Value must be between 0 and 127: v=200, would be written as 127\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    r = run(bad, "", "set -o pipefail; 'PROG' -S < IN 2>ERR | cat > OUT");
    EXPECT_EQ(r.err, "<stdin>:4: Value must be between 0 and 127: v=200, would be written as 127\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::string good = track_text("0 On ch=1 n=1 v=1\n");
    for (const char *cmd : {"'PROG' -s IN > OUT 2>ERR", "'PROG' -s IN OUT 2>ERR", "'PROG' -rs < IN 2>ERR | cat > OUT"}) {
        r = run(good, "", cmd);
        EXPECT_EQ(r.err, "") << cmd;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, str(smf(0, 96, {cat(hex("00 90 01 01"), EOT)}))) << cmd;
    }
}

// Standard input is named <stdin> in reports.
TEST(CommandLine, StandardInputsName)
{
    Result r = run(track_text("0 On ch=1 n=1 v=1 x\n"), "", "'PROG' < IN > OUT 2>ERR");
    EXPECT_EQ(r.err, "<stdin>:3: Garbage deleted\n*** x ***\n");
    r = run(track_text("0 On ch=1 n=1 v=1 x\n"), "", "'PROG' - OUT < IN 2>ERR");
    EXPECT_EQ(r.err, "<stdin>:3: Garbage deleted\n*** x ***\n");
}

TEST(CommandLine, StandardStreams)
{
    std::string text = track_text("0 On ch=1 n=1 v=1\n");
    std::string want = str(smf(0, 96, {cat(hex("00 90 01 01"), EOT)}));
    Result r = run(text, "", "'PROG' < IN > OUT 2>ERR");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);
    r = run(text, "", "'PROG' IN > OUT 2>ERR");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);
    r = run(text, "", "'PROG' -r IN OUT 2>ERR");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);
}

// MIDI bytes go to a terminal only when it is named; script(1) gives the
// program a terminal of the test's own (named through /proc/self/fd/0).
TEST(CommandLine, TerminalIsNoOutputUnlessNamed)
{
    std::string text = track_text("0 On ch=1 n=1 v=1\n");
    for (const char *args : {"IN", "IN -", "- < IN", ""}) {
        Result r = run(text, "", std::string("script -qec \\\"'PROG' ") + args + " 2>ERR\\\" ERR.ts > OUT");
        EXPECT_EQ(r.err, "midiasm: MIDI data not written to a terminal: name the output file or redirect\n") << args;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
    }
    Result r = run(text, "", "script -qec \\\"'PROG' IN /proc/self/fd/0 2>ERR\\\" ERR.ts > OUT");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// One file as input and output is refused before it is opened.
TEST(CommandLine, SameFileRefused)
{
    std::string text = track_text("0 On ch=1 n=1 v=1\n");
    for (const char *cmd : {"'PROG' IN IN 2>ERR", "'PROG' - IN < IN 2>ERR", "'PROG' IN - >> IN 2>ERR"}) {
        Result r = run(text, "", cmd);
        EXPECT_EQ(r.status, 1) << cmd;
        EXPECT_EQ(r.err, "midiasm: in.txt: input and output are the same file\n") << cmd;
        EXPECT_EQ(slurp(tmpdir() + "/in.txt"), text);
    }
}

// "--" ends the options; every later argument is a file name.
TEST(CommandLine, DoubleDash)
{
    std::string text = track_text("0 On ch=1 n=1 v=1\n");
    Result r = run(text, "", "cd \\\"$(dirname IN)\\\" && cp IN ./-r && 'PROG' -- -r -out.mid 2>ERR && cp ./-out.mid OUT");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, str(smf(0, 96, {cat(hex("00 90 01 01"), EOT)})));
}

TEST(CommandLine, UnknownFlag)
{
    Result r = run("", "-x");
    EXPECT_EQ(r.err, std::string(MIDIASM) + ": no such flag: x\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

TEST(CommandLine, InputCannotBeOpened)
{
    Result r = run("", "", "'PROG' IN.missing OUT 2>ERR");
    EXPECT_EQ(r.err, "midiasm: in.txt.missing: No such file or directory\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp(tmpdir() + "/out.mid"), "");
    std::ifstream out(tmpdir() + "/out.mid");
    EXPECT_FALSE(out.good()); // not even created
}

TEST(CommandLine, OutputCannotBeOpened)
{
    Result r = run("", "", "'PROG' IN /nonexistent/dir/x.mid 2>ERR");
    EXPECT_EQ(r.err, "midiasm: /nonexistent/dir/x.mid: No such file or directory\n");
    EXPECT_EQ(r.status, 1);
}

// A run that ends early leaves an existing file as it was and no file where
// there was none; a run that reports errors still writes the file.
TEST(CommandLine, FailedRunKeepsTheFile)
{
    std::string keep = tmpdir() + "/keep.mid", none = tmpdir() + "/none.mid";
    spit(keep, "a good file");
    chmod(keep.c_str(), 0640);
    // No header, a header no file can hold; and with -s, the first report of
    // any kind.
    for (auto [text, opts] : std::vector<std::pair<std::string, std::string>>{
             {"no header\n", ""},
             {"MFile 3 1 96\nMTrk\nTrkEnd\n", ""},
             {track_text("0 On ch=0 n=1 v=1\n"), "-s"},
             {track_text("0 Foo\n"), "-S"},
             {track_text("0 Meta 0x1234 00\n"), "-s"},
             {"MFile 1 2 96\nMTrk\n0 On ch=1 n=1 v=1\nMTrk\nTrkEnd\n", "-s"},
             {"MFile 1 2 96\nMTrk\nTrkEnd\n", "-s"}}) {
        Result r = run(text, "", "'PROG' " + opts + " IN '" + keep + "' 2>ERR; 'PROG' " + opts + " IN '" + none + "' 2>>ERR");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(slurp(keep), "a good file");
        EXPECT_FALSE(std::ifstream(none).good());
    }
    DIR *d = opendir(tmpdir().c_str());
    for (dirent *e; (e = readdir(d)) != nullptr;)
        EXPECT_NE(e->d_name[0] == '.' && std::string(e->d_name).size() > 2, true) << e->d_name;
    closedir(d);

    Result r = run(track_text("0 On ch=0 n=1 v=1\n"), "", "'PROG' IN '" + keep + "' 2>ERR");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp(keep), str(smf(0, 96, {cat(hex("00 90 01 01"), EOT)})));
    struct stat st;
    ASSERT_EQ(stat(keep.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A pipe gets the bytes a file gets; also with running status and tracks
// larger than a pipe holds.
TEST(CommandLine, PipeGetsTheBytesOfAFile)
{
    std::string big;
    for (int i = 0; i < 30000; i++)
        big += "1 On ch=1 n=60 v=64\n";
    for (const std::string &text : {track_text("0 On ch=1 n=1 v=1\n"),
                                    "MFile 1 2 96\nMTrk\n" + big + "TrkEnd\nMTrk\n" + big + "TrkEnd\n"})
        for (const char *opts : {"", "-r"}) {
            Result file = run(text, opts);
            Result piped = run(text, "", std::string("set -o pipefail; 'PROG' ") + opts + " IN 2>ERR | cat > OUT");
            EXPECT_EQ(piped.status, 0);
            EXPECT_EQ(piped.err, "");
            EXPECT_EQ(piped.out, file.out);
            EXPECT_GT(file.out.size(), 20u);
        }
}

// A file-size limit stands in for a full disk: the output's writes fail
// past 1 KiB (SIGXFSZ ignored, so they fail with EFBIG), while the message
// still reaches the error file.
TEST(WriterFailures, FullDiskSaysWhy)
{
    Result r = run(track_text(repeat("0 On ch=1 n=1 v=1\n", 400)), "", "trap '' XFSZ; ulimit -f 1; 'PROG' IN OUT 2>ERR");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "midiasm: out.mid: File too large\n");
}

TEST(Limits, InputReadError)
{
    Result r = run("", "", "'PROG' /  OUT 2>ERR"); // a folder opens, but cannot be read
    EXPECT_EQ(r.err, "midiasm: /: Is a directory\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Limits, OutOfMemoryEndsTheRun)
{
#ifdef SANITIZED
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#else
    // 24 MB of string under a 40 MB address-space limit.
    Result r = run(track_text("0 Meta Text \"" + std::string(24 << 20, 'a') + "\"\n"), "",
                   "ulimit -v 40000; 'PROG' IN OUT 2>ERR");
    EXPECT_EQ(r.err, "midiasm: Out of memory\n");
    EXPECT_EQ(r.status, 1);
    // The time signatures kept for the bars, with -g or without.
    std::string sigs;
    for (int i = 0; i < 1000000; i++)
        sigs += std::to_string(i) + " TimeSig 4/4\n";
    for (const char *opts : {"", "-g"}) {
        r = run(track_text(sigs), "", std::string("ulimit -v 40000; 'PROG' ") + opts + " IN OUT 2>ERR");
        EXPECT_EQ(r.err, "midiasm: Out of memory\n") << opts;
        EXPECT_EQ(r.status, 1);
    }
#endif
}

// A line beyond the scanner's 1 GiB: said as what it is, with its number.
TEST(Limits, LineLongerThanOneGiB)
{
#ifdef SANITIZED
    GTEST_SKIP() << "1 GiB under the sanitizers takes too long";
#else
    if (sizeof(void *) < 8)
        GTEST_SKIP() << "a 32-bit process may not find 1 GiB in one piece";
    Result r = run("", "", "{ printf 'MFile 0 1 96\\nMTrk\\n0 Meta Text '; head -c 1100000000 /dev/zero | "
                           "tr '\\000' a; } | 'PROG' - OUT 2>ERR");
    EXPECT_EQ(r.err, "<stdin>:3: Line longer than 1 GiB - can't continue\n");
    EXPECT_EQ(r.status, 1);
#endif
}

// Every input the fuzzer found failing, replayed: the run must end with
// status 0 or 1, without a signal and without a sanitizer report.
TEST(FuzzRegressions, Replay)
{
    DIR *d = opendir(REGRESSIONS);
    ASSERT_NE(d, nullptr);
    int n = 0;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name[0] == '.' || name == "README")
            continue;
        std::string input = slurp(std::string(REGRESSIONS) + "/" + name);
        // The harness takes the first byte for the options: bit 0 is -r, bit 1 -g.
        int opt = input.empty() ? 0 : (unsigned char)input[0];
        std::string opts = std::string(opt & 1 ? "-r " : "") + (opt & 2 ? "-g" : "");
        Result r = run(input.empty() ? input : input.substr(1), opts, "timeout 20 'PROG' " + opts + " IN OUT 2>ERR");
        SCOPED_TRACE(name);
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos);
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos);
        n++;
    }
    closedir(d);
    EXPECT_GT(n, 0);
}

} // namespace
