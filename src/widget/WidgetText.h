#pragma once

#include <QLocale>
#include <QString>

namespace vondrel {

// The host's own texts: looked up in the system's language (never the app's choice), the
// English text being the key; a key without a translation is its own text.
namespace WidgetText {

QString text(const char* englishKey);
// The language code whose texts serve `locale` ("de", "zh_Hans"), empty for English.
QString languageFor(const QLocale& locale);

} // namespace WidgetText
} // namespace vondrel
