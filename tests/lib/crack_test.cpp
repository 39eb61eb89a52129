// SPDX-License-Identifier: MIT
// Tests of the option scanner: argument vectors in, the sequence of results
// (letters with their values, the final 0 or -1, arg_index) and the message.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "crack.h"

namespace {

// Drives crack() over argument vectors and compares what comes back with a table. scan() turns a
// Case into a writable argv, calls crack() until it returns 0 or -1, and writes the results as one
// string, such as "F=72 0@2"; the parameterised test compares that string and the captured
// standard error. The scan position lives in globals shared with crack(), so they are reset before
// a new vector is scanned.
struct Case {
    const char *name;
    std::vector<std::string> args; // without the program name
    const char *flags;
    const char *results; // each call: letter[=value], then 0@index or -1
    const char *message; // standard error
};

// Parameterised tests show the case by its name.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

std::string scan(const Case &c, std::string *err)
{
    std::vector<std::string> store = {"prog"};
    store.insert(store.end(), c.args.begin(), c.args.end());
    // The pointers are taken once store is full, since a later insertion could move the strings
    // they point into.
    std::vector<char *> argv;
    for (auto &s : store)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    arg_index = 0;
    arg_option = nullptr;
    pvcon = nullptr;
    std::string out;
    testing::internal::CaptureStderr();
    // The bound ends the loop even if crack() gives neither 0 nor -1; the string then lacks its
    // ending and the comparison fails.
    for (int n = 0; n < 20; n++) {
        int r = crack((int)store.size(), argv.data(), c.flags, 0);
        if (r == 0) {
            out += "0@" + std::to_string(arg_index);
            break;
        }
        if (r == -1) {
            out += "-1";
            break;
        }
        out += (char)r;
        // A letter followed by '|' in flags takes a value: for -F72, F is found in "F|f|Bb" with
        // '|' behind it and gives "F=72", while b gives just "b".
        const char *f = std::strchr(c.flags, r);
        if (f != nullptr && f[1] == '|')
            out += "=" + std::string(arg_option);
        out += " ";
    }
    *err = testing::internal::GetCapturedStderr();
    return out;
}

class Crack : public ::testing::TestWithParam<Case> {};

TEST_P(Crack, ScansAsExpected)
{
    std::string err;
    EXPECT_EQ(scan(GetParam(), &err), GetParam().results);
    EXPECT_EQ(err, GetParam().message);
}

const char *const FL = "F|f|BbNnTtVvMm";

INSTANTIATE_TEST_SUITE_P(
    Table, Crack,
    ::testing::Values(
        Case{"no_arguments", {}, FL, "0@1", ""},
        Case{"switch_then_file", {"-v", "in.mid"}, FL, "v 0@2", ""},
        Case{"group", {"-bn"}, FL, "b n 0@2", ""},
        Case{"value_glued", {"-F72", "x.mid"}, FL, "F=72 0@2", ""},
        Case{"value_empty_next_not_taken", {"-F", "x.mid"}, FL, "F= 0@2", ""},
        Case{"letters_before_value", {"-nF72"}, FL, "n F=72 0@2", ""},
        Case{"value_eats_rest_of_argument", {"-Fbn", "-t"}, FL, "F=bn t 0@3", ""},
        Case{"lone_dash_passed_over", {"-", "x.mid"}, FL, "0@2", ""},
        Case{"unknown_letter", {"-vq"}, FL, "v -1", "prog: no such flag: q\n"},
        Case{"unknown_rest_named", {"-tqz"}, FL, "t -1", "prog: no such flag: qz\n"},
        Case{"double_dash_is_a_letter", {"--", "x"}, FL, "-1", "prog: no such flag: -\n"},
        Case{"bar_is_not_a_letter", {"-|"}, FL, "-1", "prog: no such flag: |\n"},
        Case{"after_file_not_scanned", {"a.mid", "-q"}, FL, "0@1", ""},
        Case{"two_switch_set", {"-R", "-r", "a.txt"}, "Rr", "R r 0@3", ""}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST(Crack, IgnoreSwitchSkipsTheRestOfTheArgument)
{
    char p[] = "prog", a1[] = "-qv", a2[] = "-t", a3[] = "f";
    char *argv[] = {p, a1, a2, a3, nullptr};
    arg_index = 0;
    pvcon = nullptr;
    testing::internal::CaptureStderr();
    // With the last argument 1 the unknown q is passed over without a message, and the v behind it
    // goes too, so the first result is t.
    EXPECT_EQ(crack(4, argv, FL, 1), 't');
    EXPECT_EQ(crack(4, argv, FL, 1), 0);
    EXPECT_EQ(arg_index, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
