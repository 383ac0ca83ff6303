#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vondrel {

// The host's arguments:
//   (none)                      reopen every remembered widget, else the gallery
//   --gallery                   the gallery
//   --widget W [--id ID]        one widget; W = small | medium | large | ring
//   --render W --out FILE.png [--data FILE] [--now ISO-8601] [--preview] [--scale N]
struct WidgetCommandLine {
    enum class Mode { Restore, Gallery, Widget, Render, Help, Invalid };

    Mode mode = Mode::Restore;
    QString widget;
    QString id;
    QString out;
    QString dataFile;
    QDateTime now;
    bool preview = false;
    qreal scale = 1;
    QString error; // why the arguments were refused

    static WidgetCommandLine parse(const QStringList& arguments); // without the program name
    static QString usage();
    // Widget ids name a file: 1-64 of A-Z, a-z, 0-9, "_" and "-".
    static bool isValidId(const QString& id);
};

} // namespace vondrel
