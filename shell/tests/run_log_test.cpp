/*
 * Tests RunLogPathFor, RunLogFile and RunLogSession. RunLogFile opens a CSV by truncating it and
 * writing a header, hands out its FILE* for rows, and refuses a file another open RunLogFile is
 * logging into. RunLogSession ties such a file to the loop: start opens it, turns loop logging on
 * and passes the handle to a callback, and stop closes it and passes null.
 */
#include "shell/run_log.h"
#include "shell/run_log_session.h"
#include "shell/tests/loop_fakes.h"

#include <gtest/gtest.h>

#include "shell/tests/temp_dir.h"

TEST(RunLog, CsvExtensionOnlyWithoutAnyPoint) {
    struct Case {
        const char* chosen;
        const char* used;
    };
    // .csv is added only when the whole path has no point at all; a point in a folder name such as
    // logs.d also blocks it, and a trailing point keeps the name as it is.
    for (const Case& c : {Case{"/tmp/run", "/tmp/run.csv"}, Case{"/tmp/run.txt", "/tmp/run.txt"},
                          Case{"/logs.d/run", "/logs.d/run"}, Case{"run.", "run."}})
        EXPECT_EQ(RunLogPathFor(c.chosen), c.used) << c.chosen;
}

TEST(RunLog, OpenTruncatesAndWritesTheHeaderWithALoneCarriageReturn) {
    TempDir dir;
    const std::string base = dir.file("run");
    WriteFileBytes(base + ".csv", "old contents that must go\r\n");
    RunLogFile log;
    ASSERT_TRUE(log.open(base));
    EXPECT_EQ(log.lastPath(), base + ".csv");
    std::fputs(" 0.004, 1.000,\r\n", log.handle());
    EXPECT_TRUE(log.close());
    EXPECT_FALSE(log.isOpen());
    // The header ends in a lone carriage return, while the row the test wrote ends in \r\n.
    EXPECT_EQ(ReadFileBytes(base + ".csv"),
              "Time,X,Y,Z,roll,pitch,yaw,Susp_0,Susp_1,Susp_2,Susp_3,Wheel_0,Wheel_1,Wheel_2,"
              "Wheel_3,Steer_0,Steer_1,Steer_2,Steer_3\r 0.004, 1.000,\r\n");
}

TEST(RunLog, UnwritablePathLeavesLoggingOff) {
    RunLogFile log;
    EXPECT_FALSE(log.open("/nonexistent-folder-zavo/run.csv"));
    // lastError holds the system's text for the failed open.
    EXPECT_EQ(log.lastError(), "No such file or directory");
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(log.handle(), nullptr);
    // Closing a log that never opened reports success.
    EXPECT_TRUE(log.close());
}

TEST(RunLog, AFileAnotherRunLogsIntoIsRefusedAndKeptWhole) {
    TempDir dir;
    const std::string path = dir.file("run.csv");
    RunLogFile first, second;
    ASSERT_TRUE(first.open(path));
    std::fputs(" 0.004, 1.000,\r\n", first.handle());
    // Flushes so the first row is on disk before the second open, which must refuse without
    // truncating it.
    std::fflush(first.handle());
    EXPECT_FALSE(second.open(path));
    EXPECT_EQ(second.lastError(), "another run is logging into it");
    EXPECT_FALSE(second.isOpen());
    std::fputs(" 0.008, 2.000,\r\n", first.handle());
    ASSERT_TRUE(first.close());
    EXPECT_NE(ReadFileBytes(path).find("\r 0.004, 1.000,\r\n 0.008, 2.000,\r\n"),
              std::string::npos);
    // Once closed, the file is free again.
    EXPECT_TRUE(second.open(path));
    EXPECT_TRUE(second.lastError().empty());
}

TEST(RunLogSession, TogglesTheLoopAndTheModelsFile) {
    TempDir dir;
    loop_fakes::Rig rig;
    std::FILE* attached = nullptr;
    // The callback receives the handle the model writes rows into, and null when logging stops.
    RunLogSession session(rig.loop, [&attached](std::FILE* f) { attached = f; });
    EXPECT_EQ(session.exportSource(), "MyScenes/Mercedez.csv");

    ASSERT_TRUE(session.start(dir.file("run")));
    EXPECT_TRUE(rig.loop.logging());
    ASSERT_NE(attached, nullptr);
    rig.loop.SimulationTick();
    // One tick of the default rig writes ten rows.
    EXPECT_EQ(rig.model.logRows, 10);
    EXPECT_TRUE(session.stop());
    EXPECT_FALSE(rig.loop.logging());
    EXPECT_EQ(attached, nullptr);
    EXPECT_EQ(session.exportSource(), dir.file("run.csv"));

    // A file that cannot be created leaves logging off, and the export still
    // names what was chosen.
    EXPECT_FALSE(session.start(dir.file("no-such-folder/run")));
    EXPECT_FALSE(rig.loop.logging());
    EXPECT_EQ(attached, nullptr);
    EXPECT_EQ(session.exportSource(), dir.file("no-such-folder/run.csv"));
}
