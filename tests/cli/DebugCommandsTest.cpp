/*
 * Checks how a command line becomes a debug command and how the help text is laid out. Parsing is
 * run over a table in which nullopt means that no command was recognised, whether the word is
 * unknown or an argument it needs is absent. The help text is checked by character position, so
 * rewording a line can break it.
 */
#include "cli/DebugCommands.h"

#include <gtest/gtest.h>

namespace {

using K = DebugCommands::Command::Kind;
using DebugCommands::Command;

struct ParseCase
{
    QStringList arguments;
    std::optional<Command> expected;
};

TEST(DebugCommandsParse, Table)
{
    // Extra arguments are dropped: "--search a ignored" keeps only "a". "--ax-dump" is the one
    // command here that works both with and without an argument.
    const ParseCase cases[] = {
        {{"kestrin"}, std::nullopt},
        {{}, std::nullopt},
        {{"kestrin", "--help"}, Command{K::help, {}}},
        {{"kestrin", "-h", "extra"}, Command{K::help, {}}},
        {{"kestrin", "--search"}, std::nullopt},
        {{"kestrin", "--search", "inv 2024"}, Command{K::search, {"inv 2024"}}},
        {{"kestrin", "--search", "a", "ignored"}, Command{K::search, {"a"}}},
        {{"kestrin", "--resolve", "pcmanfm"}, Command{K::resolve, {"pcmanfm"}}},
        {{"kestrin", "--move", "/a"}, std::nullopt},
        {{"kestrin", "--move", "/a", "/b"}, Command{K::move, {"/a", "/b"}}},
        {{"kestrin", "--jump", "zenity"}, std::nullopt},
        {{"kestrin", "--jump", "zenity", "/tmp"}, Command{K::jump, {"zenity", "/tmp"}}},
        {{"kestrin", "--ax-dump"}, Command{K::axDump, {}}},
        {{"kestrin", "--ax-dump", "zenity"}, Command{K::axDump, {"zenity"}}},
        {{"kestrin", "--crash-prompt"}, std::nullopt},
        {{"kestrin", "--crash-prompt", "x.crash"}, Command{K::crashPrompt, {"x.crash"}}},
        {{"kestrin", "--reset-welcome"}, Command{K::resetWelcome, {}}},
        {{"kestrin", "--bogus"}, std::nullopt},
        {{"kestrin", "search"}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DebugCommands::parse(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
}

TEST(DebugCommandsHelp, NineLinesWithDescriptionsInColumn33)
{
    const QStringList lines = DebugCommands::helpText.split('\n');
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], "Usage: Kestrin [command]  (no command starts the menu-bar app)");
    for (int i = 1; i < 9; ++i) {
        EXPECT_TRUE(lines[i].startsWith("  --")) << i;
        // Positions count from 0, so index 32 is column 33; the space required at index 31 keeps
        // the option from running into its description.
        EXPECT_NE(lines[i].at(32), ' ') << lines[i].toStdString();
        EXPECT_EQ(lines[i].at(31), ' ') << lines[i].toStdString();
    }
}

} // namespace
