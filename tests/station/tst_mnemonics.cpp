// SPDX-License-Identifier: GPL-3.0-or-later
// Every Alt+letter of the station window reaches one thing, in French and in English: the
// menu titles and the controls shown at once, the controls of each tab with those, and
// the items of each menu.
#include "stationwindow.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QTabWidget>
#include <QTranslator>
#include <QtTest>

namespace {

// The letter after a single '&', lower case; null if none.
QChar mnemonicOf(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return QChar();
}

// Letter -> the texts that claim it.
using Claims = QMap<QChar, QStringList>;

void claim(Claims &claims, const QString &text)
{
    const QChar letter = mnemonicOf(text);
    if (!letter.isNull())
        claims[letter].append(text);
}

// The mnemonics of the controls under `root`, less those in a tab page other than `page`
// (a tab's controls are reachable while it is shown).
void claimControls(Claims &claims, QWidget *root, QWidget *page)
{
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (qobject_cast<QMenu *>(widget) || qobject_cast<QMenuBar *>(widget))
            continue;
        bool elsewhere = false;
        for (QWidget *up = widget; up && up != root; up = up->parentWidget()) {
            auto *tabs = qobject_cast<QTabWidget *>(
                up->parentWidget() ? up->parentWidget()->parentWidget() : nullptr);
            if (tabs && tabs->indexOf(up) >= 0 && up != page) {
                elsewhere = true;
                break;
            }
        }
        if (elsewhere)
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            claim(claims, button->text());
        else if (auto *label = qobject_cast<QLabel *>(widget); label && label->buddy())
            claim(claims, label->text());
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            claim(claims, box->title());
    }
}

QStringList clashes(const Claims &claims, const QString &where)
{
    QStringList out;
    for (auto it = claims.cbegin(); it != claims.cend(); ++it) {
        if (it->size() > 1)
            out << QStringLiteral("%1, Alt+%2: %3")
                       .arg(where, it.key(), it->join(QLatin1String(" | ")));
    }
    return out;
}

} // namespace

class tst_Mnemonics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void unique_data();
    void unique();
};

void tst_Mnemonics::unique_data()
{
    QTest::addColumn<QString>("translation");
    QTest::newRow("French") << QString();
    QTest::newRow("English") << QStringLiteral(QUENDAL_STATION_QM);
}

void tst_Mnemonics::unique()
{
    QFETCH(QString, translation);
    QTranslator translator;
    if (!translation.isEmpty()) {
        if (!translator.load(translation))
            QSKIP("the English translation is not built (Qt's translation tools missing)");
        QCoreApplication::installTranslator(&translator);
    }
    StationWindow window {StationOptions()};
    window.show();

    QStringList found;
    Claims shown;
    for (QAction *action : window.menuBar()->actions())
        claim(shown, action->text());
    const QList<QTabWidget *> tabWidgets = window.findChildren<QTabWidget *>();
    for (QTabWidget *tabs : tabWidgets) {
        for (int i = 0; i < tabs->count(); ++i)
            claim(shown, tabs->tabText(i));
    }
    claimControls(shown, &window, nullptr);
    found << clashes(shown, QStringLiteral("window"));
    for (QTabWidget *tabs : tabWidgets) {
        for (int i = 0; i < tabs->count(); ++i) {
            Claims withPage = shown;
            Claims page;
            claimControls(page, tabs->widget(i), tabs->widget(i));
            for (auto it = page.cbegin(); it != page.cend(); ++it)
                withPage[it.key()] += it.value();
            // The window's own clashes are told once, above.
            for (auto it = withPage.begin(); it != withPage.end();) {
                if (page.contains(it.key()))
                    ++it;
                else
                    it = withPage.erase(it);
            }
            found << clashes(withPage, QStringLiteral("tab %1").arg(tabs->tabText(i)));
        }
    }
    for (QMenu *menu : window.findChildren<QMenu *>()) {
        Claims items;
        for (QAction *action : menu->actions())
            claim(items, action->text());
        found << clashes(items, QStringLiteral("menu %1").arg(menu->title()));
    }
    found.removeDuplicates();
    QCoreApplication::removeTranslator(&translator);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_Mnemonics)
#include "tst_mnemonics.moc"
