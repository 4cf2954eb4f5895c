#include "pages/UserIRLoader.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/TestWavFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace userirs;

namespace
{
class UserIRFolder : public ::testing::Test
{
protected:
    juce::File folder = juce::File::createTempFile ("kestrum-userirs");

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File wav (const juce::String& name, int length = 64, double rate = 48000.0)
    {
        auto file = folder.getChildFile (name);
        kestrum::test::writeDecayWav (file, length, rate);
        return file;
    }

    juce::File text (const juce::String& name, const juce::String& content = "not audio")
    {
        auto file = folder.getChildFile (name);
        file.replaceWithText (content);
        return file;
    }

    LoadReport load (const juce::Array<juce::File>& chosen, AmpCore::UserIRFileLimits limits = {})
    {
        std::atomic<bool> cancel { false };
        return loadCandidates (gatherCandidates (chosen), limits, cancel);
    }

    static juce::StringArray names (const LoadReport& r)
    {
        juce::StringArray out;
        for (const auto& ir : r.irs)
            out.add (ir.name);
        return out;
    }
};
} // namespace

TEST_F (UserIRFolder, OneChosenFileLoadsItsFolderInCodePointOrderAndSelectsTheChosenFile)
{
    const auto bass = wav ("Bass.wav");
    const auto air = wav ("air.wav");
    wav ("Crunch.aiff"); // a WAV body under an AIFF name still decodes: the reader sniffs formats
    wav ("Loud.WAV");
    wav (".hidden.wav");
    text ("notes.txt");
    folder.getChildFile ("sub").createDirectory();
    kestrum::test::writeDecayWav (folder.getChildFile ("sub/Deep.wav"));

    auto r = load ({ bass });
    EXPECT_EQ (names (r), juce::StringArray ({ "Bass", "Crunch", "Loud", "air" }));
    EXPECT_EQ (r.selection, 1);
    EXPECT_EQ (r.failures(), 0);

    r = load ({ air });
    EXPECT_EQ (r.selection, 4);

    // Two chosen files: the whole folder, first by name selected.
    r = load ({ air, bass });
    EXPECT_EQ (r.irs.size(), 4u);
    EXPECT_EQ (r.selection, 1);
}

// The folder's listing once read a leading "~" as a home folder: the file was counted as bad.
TEST_F (UserIRFolder, NamesThatLookLikePathsLoadFromTheFolder)
{
    const auto chosen = wav ("Bass.wav");
    for (const auto* name : { "~Cab.wav", "~root.wav" })
        kestrum::test::writeDecayWav (juce::File (folder.getFullPathName() + "/" + name));

    const auto r = load ({ chosen });
    EXPECT_EQ (names (r), juce::StringArray ({ "Bass", "~Cab", "~root" }));
    EXPECT_EQ (r.failures(), 0);
}

TEST_F (UserIRFolder, SizeAndDurationLimitsAreInclusive)
{
    // 48000 * 3 = 144000 samples is exactly 3.0 s.
    wav ("a_exact.wav", 144000);
    wav ("b_long.wav", 144001);
    text ("c_size.wav", juce::String::repeatedString ("x", 16));

    auto r = load ({ folder });
    EXPECT_EQ (names (r), juce::StringArray ({ "a_exact" }));
    EXPECT_EQ (r.tooLong, 1);
    EXPECT_EQ (r.unreadable, 1); // the text file dressed as WAV

    // The byte limit: a file of exactly the limit passes, one byte more is a size failure.
    AmpCore::UserIRFileLimits limits;
    limits.maxFileBytes = folder.getChildFile ("a_exact.wav").getSize();
    r = load ({ folder }, limits);
    EXPECT_EQ (names (r), juce::StringArray ({ "a_exact" }));
    limits.maxFileBytes -= 1;
    r = load ({ folder }, limits);
    EXPECT_TRUE (r.irs.empty());
    EXPECT_EQ (r.badSize, 2); // the exact file and the longer one
}

TEST_F (UserIRFolder, BadFilesOfEachKindAreCountedNotLoaded)
{
    wav ("good.wav");
    text ("empty.wav", {});
    text ("garbage.aif", "FORM....AIFFjunk");

    // Stereo with opposite channels mixes to silence.
    {
        juce::AudioBuffer<float> audio (2, 64);
        for (int i = 0; i < 64; ++i)
        {
            audio.setSample (0, i, 0.5f);
            audio.setSample (1, i, -0.5f);
        }
        auto file = folder.getChildFile ("opposite.wav");
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, 64);
    }

    // A header that claims more data than the file holds.
    {
        auto source = wav ("truncated.wav", 4096);
        juce::MemoryBlock bytes;
        source.loadFileAsData (bytes);
        bytes.setSize (200);
        source.replaceWithData (bytes.getData(), bytes.getSize());
    }

    const auto r = load ({ folder });
    EXPECT_EQ (names (r), juce::StringArray ({ "good" }));
    EXPECT_EQ (r.badSize, 1);    // empty
    EXPECT_EQ (r.unreadable, 3); // garbage, silent mix, truncated
}

TEST_F (UserIRFolder, SixHundredFilesKeepTheCountLimitAndReportTheRest)
{
    for (int i = 0; i < 600; ++i)
        wav ("ir" + juce::String (i).paddedLeft ('0', 3) + ".wav", 8);

    const auto r = load ({ folder });
    EXPECT_EQ (r.irs.size(), 512u);
    EXPECT_EQ (r.overLimit, 88);
    EXPECT_EQ (formatFailureCountMessage (r.failures()), "88 cabs couldn't be loaded.");
    EXPECT_EQ (r.irs.front().name, "ir000");
    EXPECT_EQ (r.irs.back().name, "ir511");

    // The sample memory limit counts 4 bytes per kept sample.
    AmpCore::UserIRFileLimits limits;
    limits.maxTotalBytes = 4 * 8 * 10;
    const auto small = load ({ folder }, limits);
    EXPECT_EQ (small.irs.size(), 10u);
    EXPECT_EQ (small.overLimit, 590);
}

TEST_F (UserIRFolder, ThePathCapAppliesAfterTheExtensionFilterAndKeepsTheChosenFile)
{
    for (int i = 0; i < 1200; ++i)
        text ("t" + juce::String (i) + ".txt");
    const auto last = wav ("zz_last.wav");
    wav ("aa_first.wav");

    auto c = gatherCandidates ({ last });
    EXPECT_EQ (c.files.size(), 2);
    EXPECT_EQ (c.files[0], last.getFullPathName());

    // With a cap smaller than the audio files, the chosen one survives.
    for (int i = 0; i < 5; ++i)
        wav ("m" + juce::String (i) + ".wav");
    c = gatherCandidates ({ last }, 3);
    ASSERT_EQ (c.files.size(), 3);
    EXPECT_EQ (c.files[0], last.getFullPathName());
    EXPECT_EQ (juce::File (c.files[1]).getFileName(), "aa_first.wav");
}

// Tens of thousands of files can be chosen at once (here names in real folders, which need not
// exist): each is gathered once, in the order chosen, and each folder is scanned once. Kept
// unique by a search of the list per file, they once took over a minute.
TEST_F (UserIRFolder, ManyChosenFilesAreGatheredOnceEachInTheOrderChosen)
{
    const auto sub = folder.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());
    const auto listed = wav ("listed.wav");
    for (const int count : { 40000, 10000 })
    {
        SCOPED_TRACE (count);
        juce::Array<juce::File> chosen;
        juce::StringArray expected;
        for (int i = 0; i < count; ++i)
        {
            chosen.add ((i % 2 == 0 ? folder : sub).getChildFile ("cab " + juce::String (count - i) + ".wav"));
            expected.add (chosen.getLast().getFullPathName());
        }
        for (int i = 0; i < 4; ++i)
            chosen.add (chosen[i]);
        for (const auto& more : { sub, folder.getChildFile (".hidden.wav"), folder.getChildFile ("notes.txt") })
            chosen.add (more);
        expected.add (listed.getFullPathName());

        const auto c = gatherCandidates (chosen, count + 10);
        EXPECT_EQ (c.files, expected);
        EXPECT_EQ (c.location, folder.getFullPathName());
    }
}

TEST_F (UserIRFolder, EmptyAndUnreadableFoldersGiveTheirMessages)
{
    auto c = gatherCandidates ({ folder });
    EXPECT_TRUE (c.anyFolder);
    EXPECT_TRUE (c.files.isEmpty());
    EXPECT_TRUE (c.permissionLocation.isEmpty());
    EXPECT_EQ (formatNoValidCabsMessage (c.location), "No valid cabs could be loaded from " + folder.getFileName() + ".");

    wav ("a.wav");
    c = gatherCandidates ({ folder }, maxGatheredPaths, [] (const juce::File&) { return false; });
    EXPECT_TRUE (c.files.isEmpty());
    EXPECT_EQ (c.permissionLocation, folder.getFullPathName());
    EXPECT_EQ (formatPermissionMessage ("Kestrum", c.permissionLocation),
               "Kestrum doesn't have permission to access " + folder.getFileName() + ".");

    // Nothing chosen: nothing to scan, no message.
    EXPECT_FALSE (gatherCandidates ({}).anyFolder);
}

TEST_F (UserIRFolder, RealPermissionCheckSeesAnUnreadableFolder)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    auto locked = folder.getChildFile ("locked");
    locked.createDirectory();
    kestrum::test::writeDecayWav (locked.getChildFile ("a.wav"));
    locked.setReadOnly (true);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0);
    const auto c = gatherCandidates ({ locked });
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (c.permissionLocation, locked.getFullPathName());
}

TEST_F (UserIRFolder, CancelStopsBeforeTheNextFile)
{
    for (int i = 0; i < 20; ++i)
        wav ("c" + juce::String (i).paddedLeft ('0', 2) + ".wav", 8);
    std::atomic<bool> cancel { false };
    int calls = 0;
    const auto r = loadCandidates (gatherCandidates ({ folder }), {}, cancel, [&] (int index, int count)
    {
        EXPECT_EQ (count, 20);
        ++calls;
        if (index == 4)
            cancel = true;
    });
    EXPECT_TRUE (r.cancelled);
    EXPECT_EQ (calls, 5);
    EXPECT_EQ (r.irs.size(), 5u);
}

TEST (UserIRSorting, EqualNamesAreOrderedByPath)
{
    std::vector<AmpCore::UserIRBank::IR> irs (4);
    const char* entries[][2] = { { "b", "/z/b.wav" }, { "B", "/y/B.wav" }, { "b", "/a/b.aif" }, { "a", "/q/a.wav" } };
    for (size_t i = 0; i < irs.size(); ++i)
    {
        irs[i].name = entries[i][0];
        irs[i].path = entries[i][1];
    }
    sortByName (irs);
    EXPECT_EQ (irs[0].path, "/y/B.wav");
    EXPECT_EQ (irs[1].path, "/q/a.wav");
    EXPECT_EQ (irs[2].path, "/a/b.aif");
    EXPECT_EQ (irs[3].path, "/z/b.wav");
}

TEST (UserIRMessages, NameTheLastPathComponent)
{
    EXPECT_EQ (displayLocation ("/home/u/My IRs"), "My IRs");
    EXPECT_EQ (displayLocation ("/home/u/My IRs/"), "My IRs");
    EXPECT_EQ (displayLocation ("C:\\IRs\\Cabs"), "Cabs");
    EXPECT_EQ (displayLocation ("/"), "/");
}

// Retired loader threads: the finished ones are joined at the next retirement or reap, those
// still running are capped (each is cancelled, so joining the oldest returns at its next check),
// and whatever is left is joined when the processor goes.
TEST (RetiredUserIRLoaders, FinishedOnesAreReapedAndTheRestStayBounded)
{
    KestrumAmpAudioProcessor processor;
    using Flag = std::shared_ptr<std::atomic<bool>>;
    const auto flag = [] { return std::make_shared<std::atomic<bool>> (false); };

    std::vector<Flag> finishedFlags;
    for (int i = 0; i < 20; ++i)
    {
        auto finished = flag();
        finishedFlags.push_back (finished);
        processor.retireUserIRLoader (std::make_unique<std::thread> ([finished] { finished->store (true); }), flag(), finished);
        EXPECT_LE (processor.getRetiredLoaderCount(), KestrumAmpAudioProcessor::maxRetiredLoaders);
    }
    for (auto& f : finishedFlags)
        while (! f->load())
            std::this_thread::yield();
    processor.reapFinishedLoaders();
    EXPECT_EQ (processor.getRetiredLoaderCount(), 0u);

    // Loaders that only stop when cancelled, some without a finished flag at all.
    std::vector<Flag> cancelFlags;
    for (int i = 0; i < 10; ++i)
    {
        auto cancel = flag();
        cancelFlags.push_back (cancel);
        auto finished = i % 2 == 0 ? flag() : Flag();
        processor.retireUserIRLoader (std::make_unique<std::thread> ([cancel, finished]
        {
            while (! cancel->load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            if (finished != nullptr)
                finished->store (true);
        }), cancel, finished);
        EXPECT_TRUE (cancel->load());
        EXPECT_LE (processor.getRetiredLoaderCount(), KestrumAmpAudioProcessor::maxRetiredLoaders);
    }

    // A holder without a thread, or with one already joined, only raises the flag.
    auto cancel = flag();
    processor.retireUserIRLoader (nullptr, cancel);
    EXPECT_TRUE (cancel->load());
    EXPECT_LE (processor.getRetiredLoaderCount(), KestrumAmpAudioProcessor::maxRetiredLoaders);
}
