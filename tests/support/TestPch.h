#pragma once

// The headers nearly every test source parses, compiled once for the sanitizer build. Only
// headers that read alike in every test target (no QtWidgets, no QTEST_MAIN) belong here.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include "TryTimeout.h"
