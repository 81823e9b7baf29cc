#include "cli/ResolveCommand.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

TEST(ResolveCommand, OutputLines)
{
    using TargetResolver::Notice;
    struct Case
    {
        TargetResolver::Target target;
        QString line;
    } cases[] = {
        {{{}, Notice::nothingSelected, std::nullopt}, "files: [] notice: Optional(Kestrin.TargetResolver.Notice.nothingSelected)"},
        {{{}, Notice::finderNotAuthorized, "Finder"}, "files: [] notice: Optional(Kestrin.TargetResolver.Notice.finderNotAuthorized)"},
        {{{QUrl::fromLocalFile("/a/one"), QUrl::fromLocalFile("/b/two words")}, std::nullopt, "Files"},
         "files: [\"/a/one\", \"/b/two words\"] notice: nil"},
        // A name made to look like a second entry and a new field stays one escaped entry.
        {{{QUrl::fromLocalFile("/a/x\", \"/etc] notice: nil\nfiles: [")}, std::nullopt, std::nullopt},
         "files: [\"/a/x\\\", \\\"/etc] notice: nil\\nfiles: [\"] notice: nil"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DebugCommands::resolveLine(c.target), c.line);
}

// The real executable, with no display: no such application runs, so nothing is selected.
TEST(ResolveCommand, UnknownApplicationResolvesToNothing)
{
    QProcess kestrin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DISPLAY");
    kestrin.setProcessEnvironment(env);
    kestrin.start(KESTRIN_BINARY, {"--resolve", "org.example.NotRunning"});
    ASSERT_TRUE(kestrin.waitForFinished(10000));
    EXPECT_EQ(kestrin.exitCode(), 0);
    EXPECT_EQ(kestrin.readAllStandardOutput(),
              "files: [] notice: Optional(Kestrin.TargetResolver.Notice.nothingSelected)\n");
}

} // namespace
