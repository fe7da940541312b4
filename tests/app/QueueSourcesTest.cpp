// Where the window's list of files comes from: the file dialog's selection,
// a folder in natural name order, and playlists read from disk.

#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>

#include "app/OpenFileDialog.h"
#include "app/QueueSources.h"
#include "fixtures/WaveFixture.h"

namespace morvane::test {
namespace {

// The paths that join the list, each with no refusal.
std::vector<std::string> joining(const std::vector<ListPath>& paths) {
    std::vector<std::string> out;
    for (const ListPath& p : paths) {
        EXPECT_EQ(p.refusal, "");
        out.push_back(p.path);
    }
    return out;
}

std::string native(const std::string& path) {
    return QDir::toNativeSeparators(QString::fromStdString(path)).toStdString();
}

TEST(QueueSourcesTest, TheDialogsSelectionIsEveryFileChosenNeverTheirFolder) {
    EXPECT_EQ(pathsFromSelection({"/music/a.wav", "/music/b.dff", "/music/sub/c.flac"}),
              (std::vector<std::string>{native("/music/a.wav"), native("/music/b.dff"),
                                        native("/music/sub/c.flac")}));
    EXPECT_EQ(pathsFromSelection({"/music/a.wav"}),
              std::vector<std::string>{native("/music/a.wav")});
    EXPECT_TRUE(pathsFromSelection({}).empty());
}

TEST(QueueSourcesTest, NamesSortAsTracksAreNumbered) {
    EXPECT_EQ(sortedNaturally({"10 - y.wav", "2 - x.wav", "b.wav", "1 - a.wav", "A.wav",
                               "track 9.wav", "track 10.wav"}),
              (QStringList{"1 - a.wav", "2 - x.wav", "10 - y.wav", "A.wav", "b.wav", "track 9.wav",
                           "track 10.wav"}));
}

TEST(QueueSourcesTest, AFolderGivesItsAudioFilesAndAPlaylistItsEntries) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("album/sub"));
    std::filesystem::create_directories(dir.file("lists"));
    for (const char* name :
         {"album/10 - y.wav", "album/2 - x.wav", "album/notes.txt", "album/cover.jpg",
          "album/3 - z.FLAC", "album/sub/1 - deeper.wav", "lists/Caf\xC3\xA9.wav"}) {
        dir.write(name, {1});
    }
    const std::string album = dir.file("album");
    EXPECT_EQ(joining(queuePathsOf({QString::fromStdString(album)})),
              (std::vector<std::string>{native(album + "/2 - x.wav"), native(album + "/3 - z.FLAC"),
                                        native(album + "/10 - y.wav")}));

    // UTF-8 names, a path relative to the playlist, a comment, a missing entry.
    const std::string text =
        "#EXTM3U\n# a comment\nCaf\xC3\xA9.wav\n../album/2 - x.wav\ngone.wav\n";
    const std::string playlist =
        dir.write("lists/mix.m3u8", std::vector<uint8_t>(text.begin(), text.end()));
    const std::string lists = native(dir.file("lists")) + QString(QDir::separator()).toStdString();
    EXPECT_EQ(joining(queuePathsOf({QString::fromStdString(playlist),
                                    QString::fromStdString(album + "/10 - y.wav")})),
              (std::vector<std::string>{lists + "Caf\xC3\xA9.wav", lists + "../album/2 - x.wav",
                                        lists + "gone.wav", native(album + "/10 - y.wav")}));
    // A file given keeps its path as given: Open File shows that path.
    // One that cannot be read stands for itself, for Open File to name.
    EXPECT_EQ(joining(queuePathsOf({QString::fromStdString(dir.file("lists/none.m3u"))})),
              std::vector<std::string>{native(dir.file("lists/none.m3u"))});
}

}  // namespace
}  // namespace morvane::test
