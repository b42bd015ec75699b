// SPDX-License-Identifier: GPL-3.0-or-later
// The station started on its own archive: while its writer makes a new file, the window's
// read of it is an opening, never "out of reach"; a file that is not an archive still
// says so.
#include "archive.h"
#include "archivefeed.h"
#include "stationtest.h"
#include "stationwindow.h"

#include <QFile>
#include <QStatusBar>
#include <QtTest>

namespace {

class TestWindow : public StationWindow
{
public:
    using StationWindow::StationWindow;

protected:
    void showWarning(const QString &, const QString &) override { }
};

} // namespace

class tst_OwnArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_settings.init()); }
    void opening_data();
    void opening();

private:
    stationtest::Settings m_settings;
    int m_serial = 0;
};

void tst_OwnArchive::opening_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<int>("starts");
    // The writer's opening and the window's read race: a few starts on a new file give the
    // read its chances to come first.
    QTest::newRow("new file") << QStringLiteral("new") << true << 20;
    QTest::newRow("existing archive") << QStringLiteral("archive") << true << 2;
    QTest::newRow("not an archive") << QStringLiteral("text") << false << 1;
}

void tst_OwnArchive::opening()
{
    QFETCH(QString, kind);
    QFETCH(bool, reachable);
    QFETCH(int, starts);
    for (int attempt = 0; attempt < starts; ++attempt) {
        const QString path = m_settings.filePath(QStringLiteral("own-%1.sqlite").arg(++m_serial));
        if (kind == QLatin1String("archive")) {
            Archive made;
            QString error;
            QVERIFY2(made.open(path, &error), qPrintable(error));
        } else if (kind == QLatin1String("text")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("callsign,frames\nF4ABC,12\n");
        }
        StationOptions options;
        options.archive = path;
        options.station = QStringLiteral("OWN");
        TestWindow w(options);
        QStringList shown;
        connect(w.statusBar(), &QStatusBar::messageChanged, this,
                [&shown](const QString &text) { shown << text; });
        connect(w.archiveFeed(), &ArchiveFeed::stateChanged, this,
                [&shown](const QString &text, bool) { shown << text; });
        const QString outOfReach = QStringLiteral("hors d'atteinte");
        if (reachable) {
            QTRY_VERIFY_WITH_TIMEOUT(w.archiveFeed()->mode() == ArchiveWatcher::Mode::Listening
                                         || w.archiveFeed()->mode()
                                             == ArchiveWatcher::Mode::Polling,
                                     10000);
            QVERIFY2(shown.filter(outOfReach).isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!shown.filter(outOfReach).isEmpty(), 10000);
        }
    }
}

QTEST_MAIN(tst_OwnArchive)
#include "tst_ownarchive.moc"
