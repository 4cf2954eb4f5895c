#include "Standalone/StandaloneSettingsFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace juce::kestrum_standalone;

namespace
{
ino_t inodeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}
} // namespace

TEST (StandaloneSettingsFile, LivesInTheUserConfigurationFolderAndIsReplacedWholeOnSave)
{
    const auto config = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    ASSERT_TRUE (config.isDirectory());
    const auto expected = config.getChildFile ("Kestrum").getChildFile ("Kestrum.settings");
    expected.getParentDirectory().deleteRecursively();
    EXPECT_EQ (userSettingsFile(), expected);

    auto settings = openUserSettings();
    ASSERT_EQ (settings->getFile(), expected);
    settings->setValue ("windowX", 10);
    ASSERT_TRUE (settings->save());
    const auto firstInode = inodeOf (expected);
    ASSERT_NE (firstInode, (ino_t) 0);

    // A save writes a new file and renames it over the old one: the old file is never opened for
    // writing (a crash mid-write leaves it whole), and nothing is left beside it.
    settings->setValue ("windowX", 20);
    ASSERT_TRUE (settings->save());
    EXPECT_NE (inodeOf (expected), firstInode);
    EXPECT_EQ (expected.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);

    auto reread = openUserSettings();
    EXPECT_EQ (reread->getIntValue ("windowX"), 20);
    EXPECT_EQ (makeSettingsFileOptions().millisecondsBeforeSaving, 3000);
    expected.getParentDirectory().deleteRecursively();
}
