// The profile's INI file against QSettings itself: each reads what the other wrote.
#include <gtest/gtest.h>
#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

#include "shell/settings.h"
#include "shell/tests/temp_dir.h"

namespace {

// Each value stresses INI quoting in its own way: a space, a comma, a semicolon with an equals
// sign, quotes and a backslash, a leading or trailing space, multi-byte UTF-8, a leading '@'
// (which QSettings reserves for its typed values), control characters, and the empty string. The
// literal is split after "\x01" because a hex escape would otherwise also take in the hex digit
// 'd'.
const std::vector<std::string> kStrings = {"/data/worlds/my scene.wrl",
                                           "/a,b.def",
                                           "a;b=c",
                                           "say \"hi\" \\ back",
                                           " lead",
                                           "trail ",
                                           "\xC3\x9cn\xC3\xAF\x63\xC3\xB8\x64\xC3\xA9 \xE2\x82\xAC",
                                           "@home",
                                           "a\tb\nc\x01"
                                           "d",
                                           "",
                                           "Wheel X"};
// The blocks hold zero bytes, bytes at and above 0x7F, a block whose every other byte is zero, and
// an empty block. Each must come back byte for byte.
const std::vector<std::vector<uint8_t>> kBlocks = {
    {0, 1, 2, 'A', '5', 0x7F, 0x80, 0xFF, 0, '9'}, {44, 0, 59, 0, 61, 0, 32, 0}, {}};

// Odd indices give a key with a space, for example Key(3) is "Key 3". Even indices give a key with
// '%' and non-ASCII bytes, both of which must be escaped in INI key names.
std::string Key(size_t i) {
    return (i % 2 ? "Key " : "K%\xC3\xA9y") + std::to_string(i);
}

}  // namespace

TEST(SettingsQtCompat, QSettingsReadsWhatTheProfileWrites) {
    TempDir dir;
    const std::string ini = dir.file("zavo.ini");
    {
        SettingsProfile p(ini);
        for (size_t i = 0; i < kStrings.size(); ++i) p.writeString(Key(i), kStrings[i]);
        for (size_t i = 0; i < kBlocks.size(); ++i)
            p.writeBinary("Block" + std::to_string(i), kBlocks[i]);
        p.writeInt("Int", -42);
        // The profile is closed at the end of this block, so QSettings opens the file only after
        // the profile has written it.
        ASSERT_TRUE(p.sync());
    }
    QSettings q(QString::fromStdString(ini), QSettings::IniFormat);
    for (size_t i = 0; i < kStrings.size(); ++i) {
        const QVariant v = q.value(QString::fromStdString(Key(i)));
        // The type must be a plain QString. An unquoted comma would otherwise make QSettings read
        // the value as a string list.
        ASSERT_EQ(v.typeId(), QMetaType::QString) << Key(i);
        EXPECT_EQ(v.toString().toStdString(), kStrings[i]) << Key(i);
    }
    for (size_t i = 0; i < kBlocks.size(); ++i) {
        const QByteArray a =
            q.value(QString::fromStdString("Block" + std::to_string(i))).toByteArray();
        // This also compares the zero bytes and the empty block, not just the text up to the first
        // zero.
        EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.end()), kBlocks[i]) << i;
    }
    EXPECT_EQ(q.value("Int").toInt(), -42);
}

TEST(SettingsQtCompat, TheProfileReadsWhatQSettingsWrites) {
    TempDir dir;
    const std::string ini = dir.file("zavo.ini");
    {
        QSettings q(QString::fromStdString(ini), QSettings::IniFormat);
        for (size_t i = 0; i < kStrings.size(); ++i)
            q.setValue(QString::fromStdString(Key(i)), QString::fromStdString(kStrings[i]));
        for (size_t i = 0; i < kBlocks.size(); ++i)
            q.setValue(QString::fromStdString("Block" + std::to_string(i)),
                       QByteArray(reinterpret_cast<const char*>(kBlocks[i].data()),
                                  static_cast<qsizetype>(kBlocks[i].size())));
        q.setValue("Int", -42);
        // The slash puts this key in its own [Other] section. The check at the end uses it to show
        // that the profile's write keeps other sections.
        q.setValue("Other/Kept", 7);
        // QSettings stores a string list as comma-separated values, and the profile reads it back
        // as the single string "a,b".
        q.setValue("List", QStringList{"a", "b"});
    }
    {
        // Nothing calls sync in this block, so leaving it must be what puts Welcome on disk for
        // the QSettings read below.
        SettingsProfile p(ini);
        for (size_t i = 0; i < kStrings.size(); ++i)
            EXPECT_EQ(p.readString(Key(i)).value_or("<none>"), kStrings[i]) << Key(i);
        for (size_t i = 0; i < kBlocks.size(); ++i)
            EXPECT_EQ(p.readBinary("Block" + std::to_string(i)), kBlocks[i]) << i;
        EXPECT_EQ(p.readInt("Int", 0), -42);
        EXPECT_EQ(p.readString("List").value_or(""), "a,b");
        // A key that is absent gives the caller's default.
        EXPECT_EQ(p.readInt("Missing", 5), 5);
        p.writeInt("Welcome", 1);
    }
    // A write keeps the keys it did not touch, also those of other sections.
    QSettings q(QString::fromStdString(ini), QSettings::IniFormat);
    EXPECT_EQ(q.value("Welcome").toInt(), 1);
    EXPECT_EQ(q.value("Other/Kept").toInt(), 7);
    EXPECT_EQ(q.value(QString::fromStdString(Key(0))).toString().toStdString(), kStrings[0]);
}
