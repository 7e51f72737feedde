// The [Pyrovane] Icons key on the toolbars of the data tool and the audio
// tool: which image each button shows for every set, and in what size.

#include "audio/frm_main.h"
#include "compilation/frm_main.h"
#include "shell/tool_icons.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

using pyrovane::test::TempDir;
using pyrovane::test::writeFile;
namespace shell = pyrovane::shell;

namespace {

class DataWindow : public pyrovane::compilation::Tfrm_Main {
protected:
    void runRecorderScan() override {}
};

struct Button {
    QAbstractButton* button;
    const char* themeName;
    const char* file;
};

// The toolbar buttons of each window with the icon each one stands for.
std::vector<Button> dataButtons(DataWindow& w)
{
    return {{w.btn_Burn, "media-optical-burn", "burn.svg"},
            {w.btn_options, "preferences-system", "options.svg"},
            {w.btn_Add, "list-add", "add.svg"},
            {w.btn_Paste, "edit-paste", "paste.svg"},
            {w.btn_NewFolder, "folder-new", "new-folder.svg"},
            {w.btn_Properties, "document-properties", "properties.svg"},
            {w.btn_Remove, "list-remove", "remove.svg"},
            {w.btn_Info, "dialog-information", "info.svg"},
            {w.btn_Erase, "edit-clear", "erase.svg"}};
}

std::vector<Button> audioButtons(pyrovane::audio::Tfrm_Main& w)
{
    return {{w.btn_Burn, "media-optical-burn", "burn.svg"},
            {w.btn_options, "preferences-system", "options.svg"},
            {w.btn_Add, "list-add", "add.svg"},
            {w.btn_Paste, "edit-paste", "paste.svg"},
            {w.btn_Edit, "document-edit", "cdtext.svg"},
            {w.btn_Up, "go-up", "up.svg"},
            {w.btn_Down, "go-down", "down.svg"},
            {w.btn_Remove, "list-remove", "remove.svg"},
            {w.btn_Info, "dialog-information", "info.svg"},
            {w.btn_Erase, "edit-clear", "erase.svg"}};
}

QImage image(const QIcon& icon) { return icon.pixmap(24, 24).toImage(); }

// A red square: what the test's desktop theme draws for the names it has.
const char kThemeSvg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\">"
                         "<rect width=\"24\" height=\"24\" fill=\"#ff0000\"/></svg>";

// The theme has icons for these names only; the others fall back to ours.
bool themeHas(const char* name)
{
    return QByteArray(name) == "list-add" || QByteArray(name) == "media-optical-burn";
}

} // namespace

class ToolbarIconSetTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> tmp;
    QString savedTheme;
    QStringList savedPaths;

    void writeIcons(const std::string& value)
    {
        writeFile(*tmp / "appdata/Pyrovane/Pyrovane/pyrovane.ini", "[Pyrovane]\nIcons=" + value + "\n");
    }

    // Each button's image and size against the set: the theme's drawing
    // where the classic set has one, our flat drawing for the modern set,
    // our standard drawing otherwise; and the flat and standard ones are
    // really different pictures.
    static void check(const std::vector<Button>& buttons, int set)
    {
        for (const Button& b : buttons) {
            const QString file = QLatin1String(b.file);
            const QIcon standard = shell::ownIcon(file);
            const QIcon flat = shell::ownIcon(file, QStringLiteral("flat"));
            QVERIFY2(!standard.isNull() && !flat.isNull(), b.file);
            QVERIFY2(image(standard) != image(flat), b.file);
            QIcon expected = standard;
            if (set == 1 && themeHas(b.themeName))
                expected = QIcon::fromTheme(QLatin1String(b.themeName));
            else if (set == 2)
                expected = flat;
            const QImage shown = image(b.button->icon());
            QVERIFY2(shown == image(expected), qPrintable(b.button->objectName()));
            if (set == 1 && themeHas(b.themeName))
                QVERIFY2(shown.pixelColor(12, 12) == QColor(Qt::red), qPrintable(b.button->objectName()));
            QCOMPARE(b.button->iconSize(), QSize(24, 24));
        }
    }

private slots:
    void initTestCase()
    {
        tmp = std::make_unique<TempDir>("pyrovane-icon-sets");
        qputenv("APPDATA", QByteArray::fromStdString((*tmp / "appdata").string()));
        // A small desktop theme with two of the toolbar's names.
        writeFile(*tmp / "themes/pyrovane-test/index.theme",
                  "[Icon Theme]\nName=pyrovane-test\nDirectories=24\n\n[24]\nSize=24\nType=Fixed\n");
        for (const char* name : {"list-add", "media-optical-burn"})
            writeFile(*tmp / "themes/pyrovane-test/24" / (std::string(name) + ".svg"), kThemeSvg);
        savedTheme = QIcon::themeName();
        savedPaths = QIcon::themeSearchPaths();
        QIcon::setThemeSearchPaths({QString::fromStdString((*tmp / "themes").string())});
        QIcon::setThemeName(QStringLiteral("pyrovane-test"));
        QVERIFY(QIcon::hasThemeIcon(QStringLiteral("list-add")));
        QVERIFY(!QIcon::hasThemeIcon(QStringLiteral("dialog-information")));
    }

    void cleanupTestCase()
    {
        QIcon::setThemeName(savedTheme);
        QIcon::setThemeSearchPaths(savedPaths);
        qunsetenv("APPDATA");
    }

    void windowsShowTheSet_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("set");
        QTest::newRow("standard") << "0" << 0;
        QTest::newRow("classic") << "1" << 1;
        QTest::newRow("modern") << "2" << 2;
        QTest::newRow("unknown keeps standard") << "7" << 0;
        QTest::newRow("not a number keeps standard") << "flat" << 0;
    }

    void windowsShowTheSet()
    {
        QFETCH(QString, value);
        QFETCH(int, set);
        writeIcons(value.toStdString());
        {
            DataWindow data;
            data.FormCreate();
            check(dataButtons(data), set);
            if (QTest::currentTestFailed())
                return;
        }
        {
            pyrovane::audio::Tfrm_Main audio;
            audio.FormCreate();
            check(audioButtons(audio), set);
        }
    }

    // Under a desktop theme that has none of the names the classic set is
    // the standard drawing on every button.
    void classicWithoutAThemeIsTheStandardDrawing()
    {
        writeIcons("1");
        QIcon::setThemeName(QStringLiteral("pyrovane-no-such-theme"));
        DataWindow data;
        data.FormCreate();
        QIcon::setThemeName(QStringLiteral("pyrovane-test"));
        for (const Button& b : dataButtons(data))
            QVERIFY2(image(b.button->icon()) == image(shell::ownIcon(QLatin1String(b.file))), b.file);
    }

    void iconEdgeByScreenDensity_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("edge");
        QTest::newRow("standard 96") << 0 << 96.0 << 24;
        QTest::newRow("standard 150") << 0 << 150.0 << 24;
        QTest::newRow("standard 151") << 0 << 151.0 << 48;
        QTest::newRow("classic 150") << 1 << 150.0 << 24;
        QTest::newRow("classic 192") << 1 << 192.0 << 32;
        QTest::newRow("modern 150") << 2 << 150.0 << 24;
        QTest::newRow("modern 192") << 2 << 192.0 << 48;
        QTest::newRow("unknown 192") << 7 << 192.0 << 48;
    }

    void iconEdgeByScreenDensity()
    {
        QFETCH(int, set);
        QFETCH(double, dpi);
        QFETCH(int, edge);
        QCOMPARE(shell::toolbarIconEdge(set, dpi), edge);
    }

    // A set applied again replaces the images of the one before, and its
    // size reaches every remembered button (the large size of a dense
    // screen); a button that remembers no icon is left alone.
    void reapplyingChangesImagesAndSize()
    {
        writeIcons("2");
        DataWindow data;
        data.FormCreate();
        auto* plain = new QToolButton(&data);
        plain->setIconSize(QSize(16, 16));
        shell::applyIconSet(&data, 0, shell::toolbarIconEdge(0, 192));
        for (const Button& b : dataButtons(data)) {
            QVERIFY2(image(b.button->icon()) == image(shell::ownIcon(QLatin1String(b.file))), b.file);
            QCOMPARE(b.button->iconSize(), QSize(48, 48));
        }
        QVERIFY(plain->icon().isNull());
        QCOMPARE(plain->iconSize(), QSize(16, 16));
    }
};

QTEST_MAIN(ToolbarIconSetTest)
#include "toolbar_icon_set_test.moc"
