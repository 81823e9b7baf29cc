#include "fakes/ScopedServices.h"
#include "search/FileManagers.h"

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
    std::optional<QString> applicationPath(const QString &id) override
    {
        if (!apps.contains(id))
            return std::nullopt;
        return "/usr/share/applications/" + id + ".desktop";
    }
    QString applicationName(const QString &id) override { return apps.value(id); }
    QIcon applicationIcon(const QString &id) override
    {
        if (!apps.contains(id))
            return {};
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return QIcon(QPixmap::fromImage(image));
    }
    QStringList folderHandlers() override { return apps.keys(); }
};

class FileManagersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services set;
        set.workspace = &ws;
        installed.emplace(set);
    }
    void TearDown() override { installed.reset(); }
    std::optional<fakes::ScopedServices> installed;
    AppsWorkspace ws;
};

TEST_F(FileManagersTest, NothingInstalledFallsBackToFinderAndTheDefaultHandler)
{
    EXPECT_TRUE(FileManagers::installedCandidates("").isEmpty());
    EXPECT_EQ(FileManagers::resolve(""), (App{"com.apple.finder", "Finder"}));
    EXPECT_EQ(FileManagers::resolve("io.fman.fman"), FileManagers::finder()); // not installed
    EXPECT_TRUE(FileManagers::icon("io.fman.fman").isNull());
    FileManagers::open("/home/u/Work/", "io.fman.fman");
    ASSERT_EQ(ws.opened.size(), 1u);
    EXPECT_EQ(ws.opened[0], std::make_pair(QString("/home/u/Work"), QString()));

    ws.apps.insert("com.apple.finder", "Files"); // the desktop's default file manager
    FileManagers::open("/home/u/Work", "io.fman.fman");
    EXPECT_EQ(ws.opened.back(), std::make_pair(QString("/home/u/Work"), QString("com.apple.finder")));
    EXPECT_EQ(FileManagers::resolve("com.apple.finder"), FileManagers::finder());
}

TEST_F(FileManagersTest, CandidatesAreInstalledKnownAppsPlusTheChoiceSortedByName)
{
    ws.apps = {{"io.fman.fman", "fman.app"},
               {"com.binarynights.ForkLift", "forklift"},
               {"com.cocoatech.PathFinder", "Path Finder"},
               {"com.binarynights.forklift4", "ForkLift"},
               {"org.gnome.Nautilus", "Nautilus"}};
    // An uninstalled stored choice is not offered.
    EXPECT_EQ(FileManagers::installedCandidates("com.example.gone"),
              QList<App>({{"io.fman.fman", "fman"},
                          {"com.binarynights.ForkLift", "forklift"},  // equal names keep the
                          {"com.binarynights.forklift4", "ForkLift"}, // order of the list
                          {"com.cocoatech.PathFinder", "Path Finder"}}));
    // An installed choice outside the list is offered, in name order, once.
    const QList<App> withChoice = FileManagers::installedCandidates("org.gnome.Nautilus");
    ASSERT_EQ(withChoice.size(), 5);
    EXPECT_EQ(withChoice[3], (App{"org.gnome.Nautilus", "Nautilus"}));
    EXPECT_EQ(FileManagers::installedCandidates("io.fman.fman").size(), 4);

    EXPECT_EQ(FileManagers::resolve("org.gnome.Nautilus"), (App{"org.gnome.Nautilus", "Nautilus"}));
    EXPECT_EQ(FileManagers::icon("io.fman.fman").size(), QSize(16, 16));

    FileManagers::open("/home/u/a b; rm -rf x", "org.gnome.Nautilus");
    EXPECT_EQ(ws.opened.back(),
              std::make_pair(QString("/home/u/a b; rm -rf x"), QString("org.gnome.Nautilus")));
    FileManagers::open("-n", "org.gnome.Nautilus"); // never handed over as a relative path
    EXPECT_EQ(ws.opened.size(), 1u);
}

} // namespace
