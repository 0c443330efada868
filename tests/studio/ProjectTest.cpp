// The project: the manifest as the document, saved and loaded as saverpack
// reads it, read back from savers, and its list changes undone.

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "Project.h"
#include "SaverMaker.h"
#include "WindowFixtures.h"

using json = nlohmann::json;

namespace {

// Drives the project document through making, saving, loading, editing and undoing, and holds each
// result against what the package maker does with the same input. Documents are compared as parsed
// JSON, where the order of keys does not count, and finished savers byte for byte. Build turns a
// manifest on disk into a saver and Listed reads a saver's contents back, so a test can go from
// document to package and back again. The tests share no state: each works in a temporary folder
// of its own.
void Build(const QString& manifestPath, const QString& player, const QString& out) {
  TCreateOptions options;
  options.ManifestPath = manifestPath.toStdString();
  options.PlayerPath = player.toStdString();
  options.OutPath = out.toStdString();
  CreatePackage(options);
}

// The listing comes with its keys in written order; parsing its dump into plain json sorts them,
// so two listings compare by content alone.
json Listed(const QString& path) {
  nlohmann::ordered_json listing = ListPackage(path.toStdString());
  return json::parse(listing.dump());
}

}  // namespace

TEST(ProjectTest, FilesMakeTheManifestSaverpackMakesAndSaveLoadKeepsIt) {
  QTemporaryDir dir;
  const QString media = MakeMediaFolder(dir);
  const QStringList inputs = {media + "/pictures", media + "/flight.mp4", media + "/theme.mp3"};
  TProject project;
  project.NewFromFiles(inputs);
  const json made = project.Manifest();
  EXPECT_EQ(made, ManifestFromFiles(
                      {inputs[0].toStdString(), inputs[1].toStdString(), inputs[2].toStdString()}));
  // Four pictures from the folder and the film make five rows; the mp3 is sorted into the music
  // list by itself.
  ASSERT_EQ(project.Media()->rowCount(), 5);
  ASSERT_EQ(project.Music()->rowCount(), 1);
  EXPECT_FALSE(project.IsModified());

  // Saved in a folder of its own: the paths are relative to it.
  const QString projectPath = dir.filePath("projects/mountains.json");
  QDir().mkpath(dir.filePath("projects"));
  project.Save(projectPath);
  const json saved = json::parse(ReadAll(projectPath).toStdString());
  // The project lies in projects/, beside media/, so each path first climbs one level.
  EXPECT_EQ(saved["MediaItems"][0]["File"], "../media/pictures/a_summit.jpg");
  EXPECT_EQ(saved["MusicItems"][0]["File"], "../media/theme.mp3");
  EXPECT_EQ(project.FilePath(), projectPath);
  EXPECT_EQ(project.Name(), "mountains");

  TProject loaded;
  loaded.Load(projectPath);
  // The manifest was taken before saving, so equality here means that Load turned the relative
  // paths back into the ones the document held.
  EXPECT_EQ(loaded.Manifest(), made);
  EXPECT_FALSE(loaded.IsModified());

  // saverpack create of the saved project and of the files themselves give
  // the same saver.
  const QString player = MakePlayer(dir);
  Build(projectPath, player, dir.filePath("from-project.saver"));
  TCreateOptions options;
  for (const QString& input : inputs) options.Inputs.push_back(input.toStdString());
  options.PlayerPath = player.toStdString();
  options.OutPath = dir.filePath("from-files.saver").toStdString();
  CreatePackage(options);
  // One saver came by way of relative paths in a manifest, the other straight from the inputs.
  // Equal bytes show that neither the route nor the output name leaves a trace in the saver.
  EXPECT_EQ(ReadAll(dir.filePath("from-project.saver")), ReadAll(dir.filePath("from-files.saver")));
}

TEST(ProjectTest, LoadRefusesWhatIsNoManifestAndKeepsTheDocument) {
  QTemporaryDir dir;
  const QString media = MakeMediaFolder(dir);
  TProject project;
  project.NewFromFiles({media + "/theme.mp3"});
  // A copy, not a reference: it has to outlast the failed loads to show that none of them left a
  // half-read document behind.
  const json before = project.Manifest();
  const std::pair<const char*, QByteArray> cases[] = {
      {"not JSON", "{\"MediaItems\": ["},
      {"unknown key", "{\"Items\": []}"},
      {"items not a list", "{\"MediaItems\": {}}"},
      {"item not an object", "{\"MusicItems\": [1]}"},
  };
  // The first text fails in the JSON parser, the others are well-formed and fail on their content.
  // Both must end in the same exception type, with the document checked after each.
  for (const auto& [name, text] : cases) {
    WriteBytes(dir.filePath("bad.json"), text);
    EXPECT_THROW(project.Load(dir.filePath("bad.json")), ESaverPackError) << name;
    EXPECT_EQ(project.Manifest(), before) << name;
  }
  EXPECT_THROW(project.Load(dir.filePath("missing.json")), ESaverPackError);
}

TEST(ProjectTest, ASaverOpenedBuildsAgainToTheSameFile) {
  QTemporaryDir dir;
  const QString media = MakeMediaFolder(dir);
  WritePicture(dir.filePath("other/a_summit.jpg"), Qt::yellow);  // the same name, other bytes
  // Each item stands for one way a file can come back: items 0 and 3 are one file with two
  // captions, item 1 shares item 0's name, item 4 states its kind, item 5 is an address and item 6
  // a path on disk. The checks below use these positions, so a new item belongs at the end.
  const json manifest = {
      {"settings",
       {{"Title", "Mountains"},
        {"ImageInterval", 7},
        {"BackgroundStyle", 2},
        {"BackgroundPicture",
         {{"File", (media + "/pictures/c/lake.jpg").toStdString()}, {"embed", true}}},
        {"TransitionOrder", 1},
        {"TransitionStyles", {3, 17, 99}}}},
      {"MediaItems",
       {{{"File", (media + "/pictures/a_summit.jpg").toStdString()},
         {"embed", true},
         {"Caption", "Summit"}},
        {{"File", dir.filePath("other/a_summit.jpg").toStdString()}, {"embed", true}},
        {{"File", (media + "/pictures/b_valley.png").toStdString()}, {"embed", true}},
        // The same file again is stored once.
        {{"File", (media + "/pictures/a_summit.jpg").toStdString()},
         {"embed", true},
         {"Caption", "Summit again"}},
        {{"File", (media + "/flight.mp4").toStdString()}, {"embed", true}, {"Kind", 4}},
        {{"MediaFile", "https://example.org/valley.jpg"}, {"Location", -5}},
        // The reader keeps a path on disk only while the file is there.
        {{"MediaFile", (media + "/pictures/c/lake.jpg").toStdString()},
         {"Location", -1},
         {"Caption", "Far"}}}},
      {"MusicItems", {{{"File", (media + "/theme.mp3").toStdString()}, {"embed", true}}}},
  };
  const QString player = MakePlayer(dir);
  WriteBytes(dir.filePath("made.json"), QByteArray::fromStdString(manifest.dump()));
  Build(dir.filePath("made.json"), player, dir.filePath("made.saver"));

  TProject project;
  // The second argument is the folder the embedded files are copied out to.
  project.OpenPackage(dir.filePath("made.saver"), dir.filePath("opened"));
  EXPECT_EQ(project.SourceSaver(), dir.filePath("made.saver"));
  const json opened = project.Manifest();
  const json& items = opened["MediaItems"];
  // Fatal, because the lines below index up to 6, and reading past the end of a const JSON array
  // is undefined.
  ASSERT_EQ(items.size(), 7u);
  // Copied out by the names the package gives, side by side where they clash,
  // and once for what the package holds once.
  EXPECT_EQ(items[0]["File"], dir.filePath("opened/a_summit.jpg").toStdString());
  EXPECT_EQ(items[1]["File"], dir.filePath("opened/a_summit (2).jpg").toStdString());
  // The file on disk had to be renamed, but the item keeps the name the package gave it. Without
  // that the saver built again would store "a_summit (2).jpg" and differ from the first.
  EXPECT_EQ(items[1]["MediaFile"], "a_summit.jpg");
  EXPECT_EQ(items[3]["File"], items[0]["File"]);
  EXPECT_EQ(items[4]["Kind"], 4);
  // A kind stated in the manifest comes back; a picture that stated none must not gain one on the
  // way through the package.
  EXPECT_FALSE(items[0].contains("Kind"));
  // Items that were not embedded come back exactly as written, with no File key added.
  EXPECT_EQ(items[5], manifest["MediaItems"][5]);
  EXPECT_EQ(items[6], manifest["MediaItems"][6]);
  EXPECT_EQ(ReadAll(dir.filePath("opened/flight.mp4")), "a film");
  EXPECT_EQ(opened["settings"]["BackgroundPicture"]["File"],
            dir.filePath("opened/lake.jpg").toStdString());
  EXPECT_EQ(opened["settings"]["Title"], "Mountains");

  project.Save(dir.filePath("again.json"));
  Build(dir.filePath("again.json"), player, dir.filePath("again.saver"));
  // The listings are compared before the bytes, since a difference there can be read in the test's
  // output.
  EXPECT_EQ(Listed(dir.filePath("again.saver")), Listed(dir.filePath("made.saver")));
  EXPECT_EQ(ReadAll(dir.filePath("again.saver")), ReadAll(dir.filePath("made.saver")));

  // Opened again into the same folder, nothing there is overwritten.
  const QByteArray before = ReadAll(dir.filePath("opened/a_summit.jpg"));
  TProject second;
  second.OpenPackage(dir.filePath("made.saver"), dir.filePath("opened"));
  // The first opening left a_summit.jpg and a_summit (2).jpg in the folder, so the next free
  // number is 3.
  EXPECT_EQ(second.Manifest()["MediaItems"][0]["File"],
            dir.filePath("opened/a_summit (3).jpg").toStdString());
  EXPECT_EQ(ReadAll(dir.filePath("opened/a_summit.jpg")), before);
}

TEST(ProjectTest, AStandAlonePackageOpensAndWhatHoldsNoneIsRefused) {
  QTemporaryDir dir;
  {
    // Writes a package with no player in front of it. Its one item is an address, so there is no
    // media to store and the header is the whole content. The block ends the stream's life before
    // the project reads the file.
    TSingleFile file;
    file.Title = "Far away";
    TItemRecord& item = file.MediaItems.Add();
    item = {"Harbour", "https://example.org/harbour.jpg", ".jpg", ikImage, locUrl, 0, 0, 0, 0};
    file.PackageStream =
        std::make_unique<TFileStream>(dir.filePath("far.pkg").toStdString(), TFileStream::fmCreate);
    ASSERT_TRUE(file.WriteHeader());
  }
  TProject project;
  // Open is given just the path and has to find out by itself that the file is a package and not
  // media to add.
  project.Open({dir.filePath("far.pkg")});
  EXPECT_EQ(project.Settings()["Title"], "Far away");
  // The whole array is compared, so an extra key such as File or Kind would fail. The location
  // locUrl reads back as -5.
  EXPECT_EQ(project.Manifest()["MediaItems"],
            json::parse(R"([{"Caption": "Harbour", "MediaFile": "https://example.org/harbour.jpg",
                             "Location": -5}])"));

  WriteBytes(dir.filePath("notes.txt"), "no package here");
  EXPECT_THROW(project.OpenPackage(dir.filePath("notes.txt"), dir.filePath("out")),
               ESaverPackError);
  // The refusal has to come before the output folder is made, and the document opened earlier
  // stays in place.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("out")));
  EXPECT_EQ(project.Settings()["Title"], "Far away");
}

TEST(ProjectTest, EveryListChangeIsOneUndoStep) {
  QTemporaryDir dir;
  const QString media = MakeMediaFolder(dir);
  TProject project;
  project.NewFromFiles({media + "/pictures", media + "/flight.mp4"});
  TItemListModel* list = project.Media();
  // Looks the film up when called, because the earlier changes move its row. With two films in the
  // list the first one counts.
  const auto film = [&] {
    for (int row = 0; row < list->rowCount(); ++row)
      if (TItemListModel::NameOf(list->Items()[size_t(row)]) == "flight.mp4") return row;
    return -1;
  };
  // The changes build on one another, so their order matters. Five rows plus a film and an address
  // make seven; removing three leaves four, which is why 4 in the next step means the end of the
  // list. The first change puts a film in one list and music in the other and must still be a
  // single step.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"add files",
       [&] {
         project.AddInputs({media + "/flight.mp4", media + "/theme.mp3"}, liMedia, 1);
       }},
      {"add address", [&] { project.AddAddress("https://example.org/photo", 0); }},
      {"remove",
       [&] {
         // The rows are unsorted on purpose: all three are numbers from before the removal,
         // whatever order they are taken out in.
         list->RemoveItems({3, 0, 1});
       }},
      {"move down",
       [&] {
         list->MoveItems({0, 2}, 4);
       }},
      {"move up", [&] { list->MoveItems({3}, 0); }},
      {"caption", [&] { list->SetCaption(2, "The lake"); }},
      {"caption cleared", [&] { list->SetCaption(2, ""); }},
      {"kind", [&] { list->SetKind(film(), ikRealMedia); }},
  };
  for (const auto& [name, change] : changes) {
    const json before = project.Manifest();
    // The index is the position in the undo stack, so a change that pushed two commands would
    // raise it by 2 and fail.
    const int steps = project.UndoStack()->index();
    change();
    const json after = project.Manifest();
    EXPECT_NE(after, before) << name;
    EXPECT_EQ(project.UndoStack()->index(), steps + 1) << name;
    EXPECT_TRUE(project.IsModified()) << name;
    project.UndoStack()->undo();
    EXPECT_EQ(project.Manifest(), before) << name;
    // Besides testing redo, this leaves the change in place for the next one to start from.
    project.UndoStack()->redo();
    EXPECT_EQ(project.Manifest(), after) << name;
  }
  while (project.UndoStack()->canUndo()) project.UndoStack()->undo();
  // Undoing everything leads back to the document as it was made, which counts as unmodified.
  EXPECT_FALSE(project.IsModified());
}

TEST(ProjectTest, MovesAndKindsLandWhereAPersonExpects) {
  QTemporaryDir dir;
  const QString media = MakeMediaFolder(dir);
  TProject project;
  project.NewFromFiles({media + "/pictures"});
  TItemListModel* list = project.Media();
  const auto names = [&] {
    QStringList out;
    for (const json& item : list->Items()) out << TItemListModel::NameOf(item);
    return out.join(' ');
  };
  // The row numbers below mean something only against this starting order.
  ASSERT_EQ(names(), "a_summit.jpg b_valley.png lake.jpg img_0001.jpg");
  // The target counts rows as they stand before the move. Taking rows 0 and 2 out from above
  // position 4 shifts it up by two, so the block starts at 4 - 2 = 2, the value returned.
  EXPECT_EQ(list->MoveItems({0, 2}, 4), 2);
  EXPECT_EQ(names(), "b_valley.png img_0001.jpg a_summit.jpg lake.jpg");
  EXPECT_EQ(list->MoveItems({3}, 0), 0);
  EXPECT_EQ(names(), "lake.jpg b_valley.png img_0001.jpg a_summit.jpg");
  // A block already in place is no change at all.
  const int steps = project.UndoStack()->count();
  // Rows 1 and 2 already stand before row 3, so the call still tells where the block starts but
  // pushes no command.
  EXPECT_EQ(list->MoveItems({1, 2}, 1), 1);
  EXPECT_EQ(project.UndoStack()->count(), steps);

  // A film may be either kind; the kind is written only where it differs
  // from what the extension tells, as saverpack writes it.
  project.AddInputs({media + "/flight.mp4"});
  const int film = list->rowCount() - 1;
  EXPECT_EQ(TItemListModel::KindChoices(list->Items()[size_t(film)]),
            (QList<int>{ikWindowsMedia, ikRealMedia}));
  EXPECT_EQ(TItemListModel::KindChoices(list->Items()[0]), QList<int>{ikImage});
  // The cell can be edited just where there is a choice: a picture has one kind, a film two.
  EXPECT_FALSE(list->flags(list->index(0, TItemListModel::colKind)) & Qt::ItemIsEditable);
  EXPECT_TRUE(list->flags(list->index(film, TItemListModel::colKind)) & Qt::ItemIsEditable);
  EXPECT_TRUE(list->setData(list->index(film, TItemListModel::colKind), ikRealMedia, Qt::EditRole));
  EXPECT_EQ(list->Items()[size_t(film)]["Kind"], ikRealMedia);
  // The model itself turns down a kind outside the item's choices, so it does not depend on the
  // editor offering the right ones.
  EXPECT_FALSE(list->setData(list->index(film, TItemListModel::colKind), ikImage, Qt::EditRole));
  // This is the kind the film's extension already tells, so setting it removes the key instead of
  // writing it.
  list->SetKind(film, ikWindowsMedia);
  EXPECT_FALSE(list->Items()[size_t(film)].contains("Kind"));

  // Music dropped on the media list goes to the music list.
  project.AddInputs({media + "/theme.mp3"}, liMedia, 0);
  EXPECT_EQ(project.Music()->rowCount(), 1);
  EXPECT_EQ(list->rowCount(), 5);
  // Files of no kind are passed over and named.
  WriteBytes(dir.filePath("notes.txt"), "notes");
  // The result names the file passed over, while the film beside it is still added. A film already
  // in the list may be added again, hence six rows.
  EXPECT_EQ(project.AddInputs({dir.filePath("notes.txt"), media + "/flight.mp4"}).Files,
            QStringList{dir.filePath("notes.txt")});
  EXPECT_EQ(list->rowCount(), 6);
}
