/*
 * Tests how a file manager is chosen, listed and asked to open a folder, without touching the real
 * desktop. The fixture puts a fake workspace behind the platform services, so the applications
 * FileManagers finds are those a test writes into the map. Folders it opens are recorded instead
 * of shown. A test fills the map first, then calls FileManagers and reads the record.
 */
#include "search/FileManagers.h"
#include "fakes/ScopedServices.h"

#include "platform/Services.h"
#include "platform/Workspace.h"

#include <QIcon>
#include <QImage>
#include <QMap>

#include <gtest/gtest.h>

#include <optional>

namespace {

using FileManagers::App;

// A desktop with a chosen set of installed applications (id → display name).
class AppsWorkspace final : public platform::Workspace
{
public:
    QMap<QString, QString> apps;
    std::vector<std::pair<QString, QString>> opened; // path, bundle id

    qint32 selfPid() const override { return 1; }
    std::optional<platform::RunningApp> frontmost() override { return std::nullopt; }
    void observeActivations(std::function<void(const platform::RunningApp &)>) override {}
    std::vector<platform::RunningApp> runningApps(const QString &) override { return {}; }
    bool activate(const platform::RunningApp &) override { return false; }
    bool openURL(const QUrl &) override { return false; }
    bool openFolder(const QString &path, const QString &bundleId) override
    {
        opened.emplace_back(path, bundleId);
        return true;
    }
    bool reveal(const QStringList &) override { return false; }
    QString defaultFileManager; // the id "com.apple.finder" stands for, when set
    // The default is checked first, so the Finder id leads to a desktop entry even when apps lacks
    // that id: with org.kde.dolphin set, the path ends in org.kde.dolphin.desktop. The fake shows
    // the default nowhere else.
    std::optional<QString> applicationPath(const QString &id) override
    {
        if (id == "com.apple.finder" && !defaultFileManager.isEmpty())
            return "/usr/share/applications/" + defaultFileManager + ".desktop";
        if (!apps.contains(id)) return std::nullopt;
        return "/usr/share/applications/" + id + ".desktop";
    }
    QString applicationName(const QString &id) override { return apps.value(id); }
    QIcon applicationIcon(const QString &id) override
    {
        if (!apps.contains(id)) return {};
        // Larger than the 16 pixels the last test expects, so the scaling shows.
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return QIcon(QPixmap::fromImage(image));
    }
    // QMap keeps its keys sorted, so the handlers come in id order, not in the order a test lists
    // them.
    QStringList folderHandlers() override { return apps.keys(); }
};

// GoogleTest builds a new fixture for each test, so apps and opened start empty.
class FileManagersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services set;
        set.workspace = &ws;
        installed.emplace(set);
    }
    // ws is declared after installed and so is destroyed first; the reset takes the services away
    // while the fake they point to still exists.
    void TearDown() override { installed.reset(); }
    std::optional<fakes::ScopedServices> installed;
    AppsWorkspace ws;
};

TEST_F(FileManagersTest, NothingInstalledFallsBackToFinderAndTheDefaultHandler)
{
    EXPECT_TRUE(FileManagers::installedCandidates("").isEmpty());
    EXPECT_EQ(FileManagers::resolve(""), (App{"com.apple.finder", "Finder"}));
    EXPECT_EQ(FileManagers::resolve("spacefm"), FileManagers::finder()); // not installed
    EXPECT_TRUE(FileManagers::icon("spacefm").isNull());
    // The trailing slash is dropped, and with neither spacefm nor the Finder id installed the
    // recorded id is empty.
    FileManagers::open("/home/u/Work/", "spacefm");
    ASSERT_EQ(ws.opened.size(), 1u);
    EXPECT_EQ(ws.opened[0], std::make_pair(QString("/home/u/Work"), QString()));

    ws.apps.insert("com.apple.finder", "Files"); // the desktop's default file manager
    FileManagers::open("/home/u/Work", "spacefm");
    EXPECT_EQ(ws.opened.back(),
              std::make_pair(QString("/home/u/Work"), QString("com.apple.finder")));
    EXPECT_EQ(FileManagers::resolve("com.apple.finder"), FileManagers::finder());
}

// The Linux desktops' file managers, by desktop-entry id; the desktop's own one leads, so the
// default choice is what the desktop itself would open folders in.
TEST_F(FileManagersTest, KnownAreTheLinuxFileManagersWithTheDesktopsOwnFirst)
{
    // No application is installed at this point, so the list does not depend on what is present.
    const QStringList ids = FileManagers::known();
    for (const char *id :
         {"org.gnome.Nautilus", "org.kde.dolphin", "thunar", "nemo", "caja", "pcmanfm",
          "pcmanfm-qt", "org.kde.konqueror", "doublecmd", "org.kde.krusader", "spacefm"})
        EXPECT_TRUE(ids.contains(id)) << id;
    EXPECT_FALSE(ids.contains("com.apple.finder"));
    EXPECT_EQ(ids.first(), "org.gnome.Nautilus");
    ws.apps = {{"org.gnome.Nautilus", "Files"}, {"org.kde.dolphin", "Dolphin"}};
    ws.defaultFileManager = "org.kde.dolphin"; // a KDE desktop that also has GNOME's Files
    const QStringList onKde = FileManagers::known();
    EXPECT_EQ(onKde.first(), "org.kde.dolphin");
    // Comparing the tail with the old list minus Dolphin also shows that Dolphin was moved to the
    // front, not listed twice.
    QStringList rest = ids;
    rest.removeAll("org.kde.dolphin");
    EXPECT_EQ(onKde.mid(1), rest) << "the others keep their order";
}

TEST_F(FileManagersTest, CandidatesAreInstalledKnownAppsPlusTheChoiceSortedByName)
{
    // fman.app loses its suffix, and names sort without regard to case, or Nemo would come before
    // fman. org.example.Files is installed but not a known id, so it is missing until it is the
    // stored choice.
    ws.apps = {{"spacefm", "fman.app"},
               {"thunar", "thunar"},
               {"nemo", "Nemo"},
               {"org.xfce.thunar", "Thunar"},
               {"org.example.Files", "Nautilus"}};
    // An uninstalled stored choice is not offered.
    EXPECT_EQ(FileManagers::installedCandidates("com.example.gone"),
              QList<App>({{"spacefm", "fman"},
                          {"nemo", "Nemo"},
                          {"thunar", "thunar"},             // equal names keep the
                          {"org.xfce.thunar", "Thunar"}})); // order of the list
    // An installed choice outside the list is offered, in name order, once.
    const QList<App> withChoice = FileManagers::installedCandidates("org.example.Files");
    ASSERT_EQ(withChoice.size(), 5);
    EXPECT_EQ(withChoice[1], (App{"org.example.Files", "Nautilus"}));
    EXPECT_EQ(FileManagers::installedCandidates("spacefm").size(), 4);

    EXPECT_EQ(FileManagers::resolve("org.example.Files"), (App{"org.example.Files", "Nautilus"}));
    EXPECT_EQ(FileManagers::icon("spacefm").size(), QSize(16, 16));

    // Shell characters must reach the workspace unchanged, as part of a single path.
    FileManagers::open("/home/u/a b; rm -rf x", "org.example.Files");
    EXPECT_EQ(ws.opened.back(),
              std::make_pair(QString("/home/u/a b; rm -rf x"), QString("org.example.Files")));
    FileManagers::open("-n", "org.gnome.Nautilus"); // never handed over as a relative path
    // The one entry is from the call before; "-n" opened nothing.
    EXPECT_EQ(ws.opened.size(), 1u);
}

} // namespace
