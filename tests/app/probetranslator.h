// SPDX-License-Identifier: GPL-3.0-or-later
// A translator that records every lookup and marks what it returns, to show which
// texts pass through translation and in which context.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QTranslator>

class ProbeTranslator : public QTranslator
{
public:
    struct Lookup
    {
        QString context;
        QString source;
        bool hasDisambiguation;
    };

    static QString marked(const QString &source) { return QStringLiteral("tr:") + source; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int) const override
    {
        lookups.append(
            {QString::fromUtf8(context), QString::fromUtf8(sourceText), disambiguation != nullptr});
        return marked(QString::fromUtf8(sourceText));
    }

    // An empty translator would be installed without a language-change event.
    bool isEmpty() const override { return false; }

    mutable QList<Lookup> lookups;
};

// Installs a probe for the lifetime of the guard.
class InstalledProbe
{
public:
    InstalledProbe() { QCoreApplication::installTranslator(&probe); }
    ~InstalledProbe() { QCoreApplication::removeTranslator(&probe); }
    InstalledProbe(const InstalledProbe &) = delete;
    InstalledProbe &operator=(const InstalledProbe &) = delete;

    ProbeTranslator probe;
};
