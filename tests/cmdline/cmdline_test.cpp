// SPDX-License-Identifier: MIT
// Golden tests of both programs' command lines, run through the shell in a
// fresh folder per case: the usage and version texts, the standard streams
// named by "-", and the command lines refused before any file is opened or
// written (every file of the folder is checked afterwards).
#include <gtest/gtest.h>

#include "shell.h"
#include "smf_bytes.h"

#include <map>
#include <ostream>
#include <string>

namespace {

const Bytes Midi = cat(header(0, 1, 96), track({0, 0x90, 60, 100}));
const std::string MidiBytes(Midi.begin(), Midi.end());
// What mididis prints for Midi, and the text midiasm turns back into it.
const std::string Text = "MFile 0 1 96\nMTrk\n0 On ch=1 n=60 v=100\nTrkEnd\n";
const std::string AsmBytes = MidiBytes.substr(0, 18) + std::string("\0\0\0\x08", 4) +
                             std::string("\0\x90\x3c\x64\0\xff\x2f\0", 8);

// The help texts, kept beside this test.
const std::string DisHelp = slurp(GOLDEN "/mididis.help");
const std::string AsmHelp = slurp(GOLDEN "/midiasm.help");

struct Case {
    const char *name;
    const char *cmd;         // shell command run in a folder holding a.mid, a.txt, keep.txt
    std::string out, err;    // exact standard output and error
    int status;
    // Files of the folder afterwards: name -> content; an empty content
    // with a name starting in '!' means the file must not exist.
    std::map<std::string, std::string> files;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<Case> {};

const std::string Keep = "an older file that a refused command line must leave alone\n";

TEST_P(CommandLine, Golden)
{
    const Case &c = GetParam();
    std::string dir = std::string("cmdline_") + c.name;
    fresh(dir);
    spit(dir + "/a.mid", MidiBytes);
    spit(dir + "/a.txt", Text);
    spit(dir + "/keep.txt", Keep);
    Result r = shell(dir, c.cmd);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(slurp(dir + "/a.mid"), MidiBytes);
    EXPECT_EQ(slurp(dir + "/a.txt"), Text);
    EXPECT_EQ(slurp(dir + "/keep.txt"), Keep);
    for (const auto &f : c.files) {
        if (f.first[0] == '!')
            EXPECT_FALSE(exists(dir + "/" + f.first.substr(1))) << f.first.substr(1) << " was created";
        else
            EXPECT_EQ(slurp(dir + "/" + f.first), f.second) << f.first;
    }
}

std::string refused(const char *prog, const char *why, const std::string &help)
{
    return std::string(prog) + ": " + why + "\n" + help;
}

INSTANTIATE_TEST_SUITE_P(
    Both, CommandLine,
    ::testing::Values(
        // Help and version: standard output, status 0, nothing opened.
        Case{"dis_h", "mididis -h", DisHelp, "", 0, {}},
        Case{"dis_help", "mididis --help", DisHelp, "", 0, {}},
        Case{"dis_help_among_options", "mididis -t --help -n missing.mid out.txt", DisHelp, "", 0,
             {{"!out.txt", ""}}},
        Case{"dis_h_in_a_group", "mididis -nh a.mid out.txt", DisHelp, "", 0, {{"!out.txt", ""}}},
        Case{"dis_version", "mididis --version", "mididis (midikit) " VERSION "\n", "", 0, {}},
        Case{"asm_h", "midiasm -h", AsmHelp, "", 0, {}},
        Case{"asm_help", "midiasm -r --help a.txt out.mid", AsmHelp, "", 0, {{"!out.mid", ""}}},
        Case{"asm_version", "midiasm --version", "midiasm (midikit) " VERSION "\n", "", 0, {}},
        // Unknown long options stay unknown letters.
        Case{"dis_unknown_long", "mididis --helps a.mid", "", "mididis: no such flag: -helps\n", 1, {}},
        // A lone "-" is the standard stream, as input or as output.
        Case{"dis_dash_in", "mididis - < a.mid", Text, "", 0, {}},
        Case{"dis_dash_in_named_out", "mididis -n - out.txt < a.mid", "", "", 0,
             {{"out.txt", "MFile 0 1 96\nMTrk\n0 On ch=1 n=c5 v=100\nTrkEnd\n"}}},
        Case{"dis_dash_out", "mididis a.mid -", Text, "", 0, {}},
        Case{"dis_dash_both", "cat a.mid | mididis - -", Text, "", 0, {}},
        Case{"asm_dash_in", "midiasm - out.mid < a.txt", "", "", 0, {{"out.mid", AsmBytes}}},
        Case{"asm_dash_out", "midiasm a.txt - > out.mid", "", "", 0, {{"out.mid", AsmBytes}}},
        Case{"asm_dash_both", "midiasm -r - - < a.txt > out.mid", "", "", 0, {{"out.mid", AsmBytes}}},
        // A name that only begins with a dash, written as a path.
        Case{"dis_dot_slash_names_a_file", "mididis a.mid ./-t", "", "", 0, {{"-t", Text}}},
        Case{"asm_dot_slash_names_a_file", "midiasm ./a.txt ./-r", "", "", 0, {{"-r", AsmBytes}}},
        // Refused: status 1, usage on standard error, no file touched.
        Case{"dis_option_after_name", "mididis a.mid -t", "",
             refused("mididis", "options come before file names", DisHelp), 1, {{"!-t", ""}}},
        Case{"dis_option_after_both_names", "mididis a.mid out.txt -n", "",
             refused("mididis", "options come before file names", DisHelp), 1,
             {{"!out.txt", ""}, {"!-n", ""}}},
        Case{"dis_option_after_dash", "mididis - -v < a.mid", "",
             refused("mididis", "options come before file names", DisHelp), 1, {{"!-v", ""}}},
        Case{"dis_too_many_names", "mididis a.mid keep.txt other.txt", "",
             refused("mididis", "too many file names", DisHelp), 1, {{"!other.txt", ""}}},
        Case{"dis_too_many_before_missing_input", "mididis missing.mid b.txt c.txt", "",
             refused("mididis", "too many file names", DisHelp), 1, {{"!b.txt", ""}}},
        Case{"asm_option_after_name", "midiasm a.txt -r", "",
             refused("midiasm", "options come before file names", AsmHelp), 1, {{"!-r", ""}}},
        Case{"asm_too_many_names", "midiasm a.txt keep.txt x.mid", "",
             refused("midiasm", "too many file names", AsmHelp), 1, {{"!x.mid", ""}}},
        Case{"asm_help_after_name", "midiasm a.txt --help", "",
             refused("midiasm", "options come before file names", AsmHelp), 1, {{"!--help", ""}}},
        Case{"dis_fold_width_not_a_number", "mididis -Ft a.mid out.txt", "",
             refused("mididis", "the fold width must be a number: -Ft", DisHelp), 1, {{"!out.txt", ""}}},
        // "--" ends the options; after it a name may begin with a dash.
        Case{"dis_double_dash", "mididis -n -- a.mid -t", "", "", 0,
             {{"-t", "MFile 0 1 96\nMTrk\n0 On ch=1 n=c5 v=100\nTrkEnd\n"}}},
        Case{"asm_double_dash", "midiasm -r -- a.txt -r", "", "", 0, {{"-r", AsmBytes}}},
        Case{"dis_double_dash_alone", "mididis -- < a.mid", Text, "", 0, {}},
        // One file as input and output, by name or through a stream.
        Case{"dis_same_file", "mididis a.mid a.mid", "", "mididis: a.mid: input and output are the same file\n", 1, {}},
        Case{"dis_same_file_through_stdin", "mididis - ./a.mid < a.mid", "",
             "mididis: ./a.mid: input and output are the same file\n", 1, {}},
        Case{"asm_same_file", "midiasm a.txt a.txt", "", "midiasm: a.txt: input and output are the same file\n", 1, {}},
        // What mididis prints reads back to the same bytes; notes added after
        // "Meta TrkEnd" stay in the track.
        Case{"key_mode_and_short_tempo_read_back",
             "printf 'MFile 0 1 96\\nMTrk\\n0 Meta 0x59 01 ff\\n0 Meta 0x51 07 a1\\nTrkEnd\\n' | midiasm > m.mid && "
             "mididis m.mid | midiasm | cmp - m.mid && mididis m.mid",
             "MFile 0 1 96\nMTrk\n0 Meta 0x59 01 ff\n0 Meta 0x51 07 a1\n0 Meta TrkEnd\nTrkEnd\n", "", 0, {}},
        Case{"notes_after_meta_trkend",
             "printf 'MFile 0 1 96\\nMTrk\\n0 On ch=1 n=60 v=100\\n96 Off ch=1 n=60 v=0\\n96 Meta TrkEnd\\n"
             "96 On ch=1 n=64 v=100\\n192 Off ch=1 n=64 v=0\\nTrkEnd\\n' | midiasm > eot.mid && mididis eot.mid",
             "MFile 0 1 96\nMTrk\n0 On ch=1 n=60 v=100\n96 Off ch=1 n=60 v=0\n96 On ch=1 n=64 v=100\n"
             "192 Off ch=1 n=64 v=0\n192 Meta TrkEnd\nTrkEnd\n",
             "", 0, {}},
        Case{"smpte_header_no_file_can_hold", "printf 'MFile 1 1 -300 40\\nMTrk\\nTrkEnd\\n' | midiasm > h.mid",
             "",
             "<stdin>:1: SMPTE frames must be -24, -25, -29 or -30: found -300\n"
             "midiasm: No MIDI file written\n",
             1, {{"h.mid", ""}}}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace
